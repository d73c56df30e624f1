#!/bin/sh
# Makes sure the build tools and test libraries are on the machine: installs the missing Debian
# packages when run as root, otherwise says exactly which to install.
missing=""
command -v cmake >/dev/null 2>&1 || missing="$missing cmake"
command -v g++ >/dev/null 2>&1 || missing="$missing g++"
command -v make >/dev/null 2>&1 || missing="$missing make"
command -v tmux >/dev/null 2>&1 || missing="$missing tmux"
if [ "${1:-}" = windows ]; then
  command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || missing="$missing g++-mingw-w64-x86-64"
  command -v x86_64-w64-mingw32-objdump >/dev/null 2>&1 || missing="$missing binutils-mingw-w64-x86-64"
  [ -f /usr/src/googletest/googletest/CMakeLists.txt ] || missing="$missing googletest"
  { command -v wine >/dev/null 2>&1 && [ -x /usr/lib/wine/wine64 ]; } || missing="$missing wine wine64"
elif [ "${1:-}" = package ]; then
  command -v lintian >/dev/null 2>&1 || missing="$missing lintian"
  command -v mandoc >/dev/null 2>&1 || missing="$missing mandoc"
  command -v unzip >/dev/null 2>&1 || missing="$missing unzip"
  command -v dpkg-shlibdeps >/dev/null 2>&1 || missing="$missing dpkg-dev"
elif [ "${1:-}" = bench ]; then
  command -v strace >/dev/null 2>&1 || missing="$missing strace"
elif [ "${1:-}" = build ]; then
  :  # the program alone: the compiler and CMake
elif [ "${1:-}" = fuzz ]; then
  command -v clang++ >/dev/null 2>&1 || missing="$missing clang"
  ls /usr/lib/llvm-14/lib/clang/14*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || missing="$missing libclang-rt-14-dev"
else
  [ -f /usr/include/gtest/gtest.h ] || missing="$missing libgtest-dev"
  command -v ogrinfo >/dev/null 2>&1 || missing="$missing gdal-bin"
  command -v chromium >/dev/null 2>&1 || missing="$missing chromium"
fi
[ -z "$missing" ] && exit 0
if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
  echo "installing:$missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q >/dev/null && apt-get install -y -q $missing >/dev/null || {
    echo "could not install:$missing" >&2; exit 1; }
else
  echo "missing Debian packages:$missing" >&2
  echo "install them with: sudo apt-get install -y$missing" >&2
  exit 1
fi
