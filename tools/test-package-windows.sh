#!/bin/sh
# Checks the zip for Windows users: it unzips into one folder holding laygps.exe, LEGGIMI.txt with
# CR LF line ends and the demo survey, and the unzipped program, under Wine, converts the demo
# survey in that folder to the same bytes as the Linux program of the build.
# Usage: test-package-windows.sh LINUX_BUILD WINDOWS_BUILD
set -eu
linux=$(realpath "$1")
win=$(realpath "$2")
top=$(cd "$(dirname "$0")/.." && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$win/CMakeCache.txt")
name="laygps-$version-win64"
zip="$win/$name.zip"
work=$(mktemp -d)
. "$top/tools/wine-session.sh"
wine_start "$win"
trap 'wine_stop; rm -rf "$work"' EXIT

echo "== $zip"
unzip -q "$zip" -d "$work/unzipped"
folder="$work/unzipped/$name"
for f in laygps.exe LEGGIMI.txt survey.bin survey.lay survey.pos; do
  [ -f "$folder/$f" ] || { echo "$name.zip holds no $name/$f" >&2; exit 1; }
done
if [ "$(tr -cd '\n' <"$folder/LEGGIMI.txt" | wc -c)" != "$(grep -c "$(printf '\r')\$" "$folder/LEGGIMI.txt")" ]; then
  echo "LEGGIMI.txt has line ends without CR" >&2; exit 1
fi
sh "$top/tools/check-windows-dlls.sh" "$folder/laygps.exe"

echo "== the unzipped laygps.exe converts the demo survey under Wine"
answers='survey\nsurvey\nsurvey\n16.7\n10\n512\n'
(cd "$folder" && printf "$answers" | wine ./laygps.exe >console.txt 2>&1) || { echo "laygps.exe ended with status $?" >&2; exit 1; }
mkdir -p "$work/linux"
cp "$top"/samples/demo/survey.* "$work/linux"/
(cd "$work/linux" && printf "$answers" | "$linux/laygps" >console.txt 2>&1)
for f in survey.out survey.log console.txt; do cmp "$folder/$f" "$work/linux/$f"; done
echo "zip ok: $(wc -l <"$folder/survey.out") lines in the output table"
