#!/bin/sh
# The demo, the first of the README's two commands: installs what building the programs needs (or
# says which packages to install), builds the converter and the map program, converts the sample
# survey in samples/demo with the answers typed for the user, shows where the output table and the
# match log are and how they begin, and ends on the map's command, ready to paste. Of the build,
# only a word before it, its warnings and errors, and how long it took are shown.
# Usage: sh tools/demo.sh [BUILD_FOLDER]   (make demo runs it with BUILD); JOBS=N in the
# environment builds with N jobs, else with every core.
set -e
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
cd "$top"
sh tools/ensure-deps.sh build
export MAKEFLAGS=--no-print-directory
echo "building laygps and laygps-mappa in $build/ (a few minutes the first time)..."
started=$(date +%s)
test -f "$build/Makefile" || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc 2>/dev/null || echo 2)}" --target laygps laygps-mappa >/dev/null
echo "built in $(($(date +%s) - started)) s"
echo
laygps=$(realpath "$build/laygps")
work="$top/demo-out"
rm -rf "$work"
mkdir -p "$work"
cp "$top"/samples/demo/survey.bin "$top"/samples/demo/survey.lay "$top"/samples/demo/survey.pos "$work"/
cd "$work"
# Base names survey/survey/survey, 16.7 scans per metre, a GPS step of 10 s, traces of 512 bytes.
status=0
printf 'survey\nsurvey\nsurvey\n16.7\n10\n512\n' | "$laygps" >console.txt 2>&1 || status=$?
echo "laygps ended with status $status; the console text is in $work/console.txt, ending:"
tail -n 4 console.txt
echo
echo "output table: $work/survey.out"
head -n 5 survey.out
echo "..."
echo
echo "match log:    $work/survey.log"
head -n 3 survey.log
echo "..."
echo
echo "next, the survey on a map, checked pick by pick (from the top of the source tree):"
echo
echo "    $build/laygps-mappa demo-out/survey demo-out/survey"
