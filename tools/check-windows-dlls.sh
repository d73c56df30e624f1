#!/bin/sh
# Checks that a Windows executable needs no DLL beyond those every Windows has: KERNEL32 and the
# C runtime (msvcrt.dll or the api-ms-win-crt-* set).
set -e
dlls=$(x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p')
others=$(printf '%s\n' "$dlls" | grep -v -i -E '^(kernel32\.dll|msvcrt\.dll|api-ms-win-crt-.*\.dll)$' || true)
if [ -n "$others" ]; then
  echo "$1 needs DLLs that Windows does not have:" $others >&2
  exit 1
fi
echo "$1 needs only:" $dlls
