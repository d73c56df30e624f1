#!/bin/sh
# Makes sure the Debian packages that a target needs are on the machine: installs the missing ones
# when run as root, otherwise says exactly which to install and exits 1.
#
#   ensure-deps.sh SET...
#
# The sets, each of them also needing the build set:
#   build     the programs, the demo and make install: the compiler, CMake and make
#   test      the test suite: GoogleTest, tmux (the screen test), GDAL, xmllint and Chromium (the
#             map's tests), GeographicLib's tools (the projection's oracle)
#   package   make package and its checks: dpkg-dev, lintian, mandoc, unzip
#   windows   the Windows build and its tests: MinGW-w64, the GoogleTest sources, Wine
#   fuzz      the fuzz targets: clang and its fuzzer runtime; for the map's target, nlohmann's JSON
#             parser and libxml2
#   bench     the benchmarks: strace, perf, and gpsbabel as laygps-pos's peer
missing=""
need() {  # need PACKAGE TEST-COMMAND...: PACKAGE is missing when the test fails
  pkg=$1; shift
  "$@" >/dev/null 2>&1 && return 0
  case " $missing " in *" $pkg "*) ;; *) missing="$missing $pkg" ;; esac
}
have() { command -v "$1"; }

need cmake have cmake
need g++ have g++
need make have make
for set in "$@"; do
  case $set in
    build) ;;
    test)
      need libgtest-dev test -f /usr/include/gtest/gtest.h
      need tmux have tmux
      need gdal-bin have ogrinfo
      need libxml2-utils have xmllint
      need chromium have chromium
      need geographiclib-tools have TransverseMercatorProj  # the projection's oracle
      # Chromium's own sandbox for users other than root (root runs it with --no-sandbox): without
      # it, where user namespaces are not allowed (a chroot), Chromium does not start.
      need chromium-sandbox test -x /usr/lib/chromium/chrome-sandbox ;;
    package)
      need dpkg-dev have dpkg-shlibdeps
      need lintian have lintian
      need mandoc have mandoc
      need unzip have unzip ;;
    windows)
      need g++-mingw-w64-x86-64 have x86_64-w64-mingw32-g++-posix
      need binutils-mingw-w64-x86-64 have x86_64-w64-mingw32-objdump
      need googletest test -f /usr/src/googletest/googletest/CMakeLists.txt
      need wine have wine
      need wine64 test -x /usr/lib/wine/wine64 ;;
    fuzz)
      need clang have clang++
      need libclang-rt-14-dev sh -c 'ls /usr/lib/llvm-14/lib/clang/14*/lib/linux/libclang_rt.fuzzer-x86_64.a'
      need nlohmann-json3-dev test -f /usr/include/nlohmann/json.hpp
      need libxml2-dev test -f /usr/include/libxml2/libxml/parser.h ;;
    bench)
      need strace have strace
      need linux-perf have perf  # the converter's cycles
      need gpsbabel have gpsbabel ;;
    *)
      echo "ensure-deps.sh: no set named $set" >&2; exit 2 ;;
  esac
done
[ -z "$missing" ] && exit 0

for_what=$(echo "$*" | sed 's/ /, /g')
if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
  # apt's own progress, a line or more per package: a large install takes minutes on a slow line.
  echo "installing for ${for_what:-build}:$missing"
  export DEBIAN_FRONTEND=noninteractive
  { apt-get update && apt-get install -y$missing; } </dev/null || {
    echo "could not install:$missing" >&2; exit 1; }
else
  echo "missing Debian packages for ${for_what:-build}:$missing" >&2
  # A fresh system has no package lists yet: apt-get update comes first.
  echo "install them as root, then run this again; for instance:" >&2
  echo "  su -c 'apt-get update && apt-get install -y$missing'" >&2
  echo "or, where sudo is set up: sudo sh -c 'apt-get update && apt-get install -y$missing'" >&2
  exit 1
fi
