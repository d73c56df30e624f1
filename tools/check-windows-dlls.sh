#!/bin/sh
# Checks that a Windows executable needs no DLL beyond those every Windows has: KERNEL32 and the
# C runtime (msvcrt.dll or the api-ms-win-crt-* set), so that it works copied alone anywhere.
# laygps-pos.exe also imports no mathematical function from the C runtime: its projection must give
# the same bits as on Linux, from its own functions.
set -e
allowed='kernel32\.dll|msvcrt\.dll|api-ms-win-crt-.*\.dll'
case "$(basename "$1")" in
  laygps-pos.exe)
    math=$(x86_64-w64-mingw32-objdump -p "$1" | awk '/DLL Name: msvcrt/ { on = 1; next } /DLL Name/ { on = 0 } on { print $NF }' |
           grep -x -E '(a?sinh?|a?cosh?|a?tanh?|atan2|exp|expm1|log|log1p|log10|pow|sqrt|fmod|floor|ceil|modf|frexp|ldexp|hypot|cbrt)[fl]?' || true)
    [ -z "$math" ] || { echo "$1 imports mathematical functions from msvcrt.dll:" $math >&2; exit 1; } ;;
esac
dlls=$(x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p')
others=$(printf '%s\n' "$dlls" | grep -v -i -E "^($allowed)$" || true)
if [ -n "$others" ]; then
  echo "$1 needs DLLs that Windows does not have:" $others >&2
  exit 1
fi
echo "$1 needs only:" $dlls
