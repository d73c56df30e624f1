#!/bin/sh
# Checks the zip for Windows users: it unzips into one folder holding laygps.exe, LEGGIMI.txt (UTF-8
# with a byte-order mark, CR LF line ends, its accents as accents) and the demo survey; the unzipped
# program, under Wine, converts the demo survey in that folder to the same bytes as the Linux
# program of the build; laygps-mappa.exe maps it to the same bytes as the Linux one; and the batch file that LEGGIMI.txt gives converts a folder of profiles
# under Wine's cmd.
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
for f in laygps.exe laygps-mappa.exe laygps-pos.exe LEGGIMI.txt demo-map.png survey.bin survey.lay survey.pos \
         laygps.html laygps-mappa.html laygps-pos.html; do
  [ -f "$folder/$f" ] || { echo "$name.zip holds no $name/$f" >&2; exit 1; }
done
if [ "$(tr -cd '\n' <"$folder/LEGGIMI.txt" | wc -c)" != "$(grep -c "$(printf '\r')\$" "$folder/LEGGIMI.txt")" ]; then
  echo "LEGGIMI.txt has line ends without CR" >&2; exit 1
fi
[ "$(head -c 3 "$folder/LEGGIMI.txt" | od -An -tx1 | tr -d ' ')" = efbbbf ] || { echo "LEGGIMI.txt has no UTF-8 byte-order mark" >&2; exit 1; }
grep -q 'è' "$folder/LEGGIMI.txt" || { echo "LEGGIMI.txt has no è" >&2; exit 1; }
if grep -n "e'\|Piu'\|finche'\|c'e'" "$folder/LEGGIMI.txt"; then echo "LEGGIMI.txt writes accents as apostrophes" >&2; exit 1; fi
# LEGGIMI.txt is the Windows user's whole guide: the programs, the columns, the match log, the
# map's five files and every word of its check, laygps-pos and a log dropped on it.
for word in laygps-mappa.exe laygps-pos.exe laygps.html laygps-mappa.html laygps-pos.html survey.out survey.log \
            xutm yutm gps_alt "x(m)" hsec "registro delle corrispondenze" \
            STRATI.geojson STRATI-traccia.geojson STRATI.kml STRATI-controlli.csv STRATI.html scarto_m n_riga \
            illeggibile nonnumerica impossibile oraimpossibile fuori lacuna scarto fuoriscala \
            interrotta nessunaconversione oreimpossibili passo disallineato nonnumeriche ripetizioni decimali \
            scarti impossibili registroestraneo parziale registrofinito ricercainiziale mezzanotte primariga \
            trascinare "--scarto" "--qualita" NMEA GPX RTK IGC; do
  grep -qF -- "$word" "$folder/LEGGIMI.txt" || { echo "LEGGIMI.txt does not name $word" >&2; exit 1; }
done
sh "$top/tools/check-windows-dlls.sh" "$folder/laygps.exe"
sh "$top/tools/check-windows-dlls.sh" "$folder/laygps-mappa.exe"
sh "$top/tools/check-windows-dlls.sh" "$folder/laygps-pos.exe"
# Each program works alone: no DLL in the zip, and laygps-pos.exe imports the DLLs laygps.exe does.
dlls=$(unzip -l "$zip" | grep -i '\.dll$' || true)
[ -z "$dlls" ] || { echo "$name.zip holds DLLs: $dlls" >&2; exit 1; }
imports() { x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort; }
[ "$(imports "$folder/laygps-pos.exe")" = "$(imports "$folder/laygps.exe")" ] ||
  { echo "laygps-pos.exe imports other DLLs than laygps.exe:" $(imports "$folder/laygps-pos.exe") >&2; exit 1; }

echo "== the unzipped laygps.exe converts the demo survey under Wine"
answers='survey\nsurvey\nsurvey\n16.7\n10\n512\n'
(cd "$folder" && printf "$answers" | wine ./laygps.exe >console.txt 2>&1) || { echo "laygps.exe ended with status $?" >&2; exit 1; }
mkdir -p "$work/linux"
cp "$top"/samples/demo/survey.* "$work/linux"/
(cd "$work/linux" && printf "$answers" | "$linux/laygps" >console.txt 2>&1)
for f in survey.out survey.log console.txt; do cmp "$folder/$f" "$work/linux/$f"; done
echo "zip ok: $(wc -l <"$folder/survey.out") lines in the output table"

echo "== the unzipped laygps-mappa.exe maps the demo survey under Wine, to the same bytes as on Linux, as LEGGIMI.txt says"
grep -q '^  laygps-mappa survey survey' "$folder/LEGGIMI.txt" || { echo "LEGGIMI.txt no longer gives the map's command" >&2; exit 1; }
(cd "$folder" && wine ./laygps-mappa.exe survey survey >mappa.txt 2>&1) || { echo "laygps-mappa.exe ended with status $?" >&2; cat "$folder/mappa.txt"; exit 1; }
(cd "$work/linux" && "$linux/laygps-mappa" survey survey >mappa.txt 2>&1)
for f in survey.geojson survey-traccia.geojson survey.kml survey.html; do cmp "$folder/$f" "$work/linux/$f"; done
cmp "$folder/mappa.txt" "$work/linux/mappa.txt"

echo "== the unzipped laygps-pos.exe makes a receiver's log into the Linux bytes under Wine"
cp "$top/tests/pos/rover.nmea" "$folder/"
cp "$top/tests/pos/rover.nmea" "$work/linux/"
(cd "$folder" && wine ./laygps-pos.exe rover.nmea >pos.txt 2>&1) || { echo "laygps-pos.exe ended with status $?" >&2; cat "$folder/pos.txt"; exit 1; }
(cd "$work/linux" && "$linux/laygps-pos" rover.nmea >pos.txt 2>&1)
for f in rover.pos rover-pos.txt pos.txt; do cmp "$folder/$f" "$work/linux/$f"; done
# The command of LEGGIMI.txt, as it stands there.
command=$(sed -n 's/^  \(laygps-pos --scarto .*\)\r$/\1/p' "$folder/LEGGIMI.txt")
[ -n "$command" ] || { echo "LEGGIMI.txt no longer gives laygps-pos with --scarto" >&2; exit 1; }
(cd "$folder" && wine cmd /c "$command" >pos-scarto.txt 2>&1) || { echo "$command ended with status $?" >&2; cat "$folder/pos-scarto.txt"; exit 1; }
(cd "$work/linux" && "$linux/laygps-pos" --scarto +01:00 survey.nmea giro.pos >/dev/null 2>&1)
for f in giro.pos giro-pos.txt; do cmp "$folder/$f" "$work/linux/$f"; done

echo "== laygps(1)'s answers from a file, as its Windows example types them, under Wine's cmd"
answers="$work/answers"
mkdir -p "$answers"
cp "$folder/laygps.exe" "$folder/survey.bin" "$folder/survey.lay" "$folder/survey.pos" "$answers/"
sed -n '/windows answers: begin/,/windows answers: end/p' "$top/doc/laygps.1.in" | sed '1,2d;$d' | sed '$d' |
  sed 's/$/\r/' >"$answers/esempio.bat"
grep -q 'laygps.exe <risposte.txt' "$answers/esempio.bat" || { echo "laygps(1) no longer gives the Windows answers" >&2; exit 1; }
(cd "$answers" && wine cmd /c esempio.bat >console.txt 2>&1) || { echo "laygps(1)'s Windows example failed" >&2; cat "$answers/console.txt"; exit 1; }
cmp "$answers/survey.out" "$work/linux/survey.out"

echo "== the batch file of LEGGIMI.txt converts a folder of profiles under Wine's cmd"
batch="$work/batch"
mkdir -p "$batch"
cp "$folder/laygps.exe" "$batch/"
for p in p1 p2; do
  cp "$folder/survey.bin" "$batch/$p.bin"
  cp "$folder/survey.lay" "$batch/$p.lay"
done
cp "$folder/survey.pos" "$batch/giorno.pos"
cp "$folder/survey.lay" "$batch/p3.lay"  # no p3.bin: this one fails
# The lines of the example as LEGGIMI.txt holds them, from "@echo off" to its second "goto :eof".
awk '/^    @echo off/ { on = 1 } on { sub(/^    /, ""); print } on && /^goto :eof/ && ++ends == 2 { exit }' \
  "$folder/LEGGIMI.txt" >"$batch/converti.bat"
(cd "$batch" && wine cmd /c converti.bat >console.txt 2>&1) || true
tr -d '\r' <"$batch/console.txt" | grep -qx 'p3: stato 1' || { echo "the failed profile was not reported:"; cat "$batch/console.txt"; exit 1; }
for p in p1 p2; do
  cmp "$batch/$p.out" "$work/linux/survey.out"
  cmp "$batch/$p.log" "$work/linux/survey.log"
done
echo "batch ok: p1 and p2 converted, p3 reported"
