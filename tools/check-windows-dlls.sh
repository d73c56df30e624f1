#!/bin/sh
# Checks that a Windows executable needs no DLL beyond those every Windows has: KERNEL32 and the
# C runtime (msvcrt.dll or the api-ms-win-crt-* set). laygps-pos.exe alone also takes GCC's
# libquadmath-0.dll (LGPL, so linked dynamically) and the libgcc_s_seh-1.dll that it needs, both
# beside it, and imports no mathematical function from the C runtime: its arithmetic must give the
# same bits as on Linux.
set -e
allowed='kernel32\.dll|msvcrt\.dll|api-ms-win-crt-.*\.dll'
case "$(basename "$1")" in
  laygps-pos.exe)
    allowed="$allowed|libquadmath-0\.dll"
    dir=$(dirname "$1")
    for dll in libquadmath-0.dll libgcc_s_seh-1.dll; do
      [ -f "$dir/$dll" ] || { echo "$1 needs $dll beside it" >&2; exit 1; }
    done
    quad=$(x86_64-w64-mingw32-objdump -p "$dir/libquadmath-0.dll" | sed -n 's/^[[:space:]]*DLL Name: //p' |
           grep -v -i -E "^($allowed|libgcc_s_seh-1\.dll)$" || true)
    [ -z "$quad" ] || { echo "libquadmath-0.dll needs more DLLs:" $quad >&2; exit 1; }
    gcc=$(x86_64-w64-mingw32-objdump -p "$dir/libgcc_s_seh-1.dll" | sed -n 's/^[[:space:]]*DLL Name: //p' |
          grep -v -i -E "^($allowed)$" || true)
    [ -z "$gcc" ] || { echo "libgcc_s_seh-1.dll needs more DLLs:" $gcc >&2; exit 1; }
    math=$(x86_64-w64-mingw32-objdump -p "$1" | awk '/DLL Name: msvcrt/ { on = 1; next } /DLL Name/ { on = 0 } on { print $NF }' |
           grep -x -E '(a?sinh?|a?cosh?|a?tanh?|atan2|exp|log|log10|pow|sqrt|fmod|floor|ceil|modf|frexp|ldexp|hypot|cbrt)[fl]?' || true)
    [ -z "$math" ] || { echo "$1 imports mathematical functions from msvcrt.dll:" $math >&2; exit 1; } ;;
esac
dlls=$(x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p')
others=$(printf '%s\n' "$dlls" | grep -v -i -E "^($allowed)$" || true)
if [ -n "$others" ]; then
  echo "$1 needs DLLs that Windows does not have:" $others >&2
  exit 1
fi
echo "$1 needs only:" $dlls
