#!/bin/sh
# The test suite, the second of the README's two commands: installs what the tests need (or says
# which packages to install), configures the build folder with the tests required, so that a
# missing GoogleTest stops here rather than leaving a suite of no tests, builds, and runs every
# test through CTest. It needs nothing run before it.
# Usage: sh tools/test.sh [--build-only] [BUILD_FOLDER [JOBS]]   (make test runs it with BUILD and
# JOBS; make test-windows builds the Linux tests with --build-only, then runs them against the
# Windows converter). Without a JOBS argument, JOBS in the environment, else every core.
set -e
run=yes
[ "${1:-}" = --build-only ] && { run=no; shift; }
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
jobs=${2:-${JOBS:-$(nproc 2>/dev/null || echo 2)}}
cd "$top"
sh tools/ensure-deps.sh build test
export MAKEFLAGS=--no-print-directory
# A folder configured without the tests (by the demo, say, where GoogleTest was missing) is
# configured again with them.
grep -qs '^LAYGPS_REQUIRE_TESTS:BOOL=ON$' "$build/CMakeCache.txt" ||
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLAYGPS_REQUIRE_TESTS=ON >/dev/null
echo "building the programs and their tests in $build/..."
started=$(date +%s)
cmake --build "$build" -j "$jobs" >/dev/null
echo "built in $(($(date +%s) - started)) s"
[ $run = yes ] || exit 0
cd "$build"
status=0
ctest --output-on-failure --no-tests=error -j "$jobs" || status=$?
if [ $status = 0 ]; then echo "test.sh: every test passed"; else echo "test.sh: some tests failed (above)"; fi
exit $status
