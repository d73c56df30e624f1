#!/bin/sh
# Tests the Windows build under Wine: the unit tests built for Windows, then the end-to-end tests,
# the bad-input table and the comparison with the Linux converter on generated surveys, run by the
# Linux test build against laygps.exe, then the screen scenarios and the console table on the
# Windows console.
# Usage: test-windows.sh LINUX_BUILD WINDOWS_BUILD JOBS
set -eu
linux=$(realpath "$1")
win=$(realpath "$2")
jobs=${3:-2}
top=$(cd "$(dirname "$0")/.." && pwd)

. "$top/tools/wine-session.sh"
wine_start "$win"
export LAYGPS_CONVERTER="$top/tools/wine-laygps.sh" LAYGPS_EXE="$win/laygps.exe"

echo "== unit tests built for Windows, under Wine"
wine "$win/tests/windows/unit_tests.exe" --gtest_brief=1 </dev/null

echo "== end-to-end tests, bad inputs and the comparison with the Linux converter, laygps.exe under Wine"
cd "$linux"
ctest --output-on-failure -j "$jobs" -R '^(Dialogue|RadarFileRun|StartSearch|Conversion|BadInputs)\.'

echo "== laygps-pos.exe under Wine: its tests, and the same bytes as on Linux for every receiver's log at hand"
LAYGPS_POS="$top/tools/wine-laygps.sh" LAYGPS_EXE="$win/laygps-pos.exe" ctest --output-on-failure -j "$jobs" \
  -R '^(LaygpsPos|LogReader|RtkReader|GpxReader|NmeaReader|IgcReader)\.'
# same_on_both WHAT FOLDER LINUX_PROGRAM WINDOWS_EXE ARG...: the program on Linux in FOLDER/linux
# and the executable under Wine in FOLDER/win, each on its own copy of the inputs; every file,
# console text and status the same, else the differences and the end of the run.
same_on_both() {
  what=$1 dir=$2 native=$3 exe=$4
  shift 4
  (cd "$dir/linux" && set +e && "$native" "$@" >out.txt 2>err.txt; echo $? >status.txt)
  (cd "$dir/win" && set +e && LAYGPS_EXE="$exe" "$top/tools/wine-laygps.sh" "$@" >out.txt 2>err.txt; echo $? >status.txt)
  diff -r "$dir/linux" "$dir/win" >/dev/null || { echo "$what:"; diff -r "$dir/linux" "$dir/win" | head; exit 1; }
  rm -rf "$dir/linux" "$dir/win"
}

logs=$(mktemp -d)
for log in "$top"/tests/pos/*.nmea "$top"/../shared/receivers/*.log "$top"/../shared/receivers/more/*.*; do
  [ -f "$log" ] || continue
  name=$(basename "$log" | tr -c 'A-Za-z0-9\n' _)
  mkdir "$logs/linux" "$logs/win"
  cp "$log" "$logs/linux/$name.log"
  cp "$log" "$logs/win/$name.log"
  same_on_both "laygps-pos differs on $log" "$logs" "$linux/laygps-pos" "$win/laygps-pos.exe" "$name.log"
done
rm -rf "$logs"
echo "laygps-pos: the same files, console texts and statuses on Linux and under Wine"

# Under Wine, signals are not the console's events, and a POSIX link or named pipe is not what
# Windows would have there: those two tests are Linux's alone.
echo "== laygps-mappa.exe under Wine: its tests, against the same expected bytes as on Linux"
LAYGPS_MAPPA="$top/tools/wine-laygps.sh" LAYGPS_EXE="$win/laygps-mappa.exe" ctest --output-on-failure -j "$jobs" \
  -R '^Mappa(Site)?\.' -E 'LittleMemoryNeverAborts|ChromiumRendersTheDemoPage|SignalsStopTheRun|WhatStandsAtATemporaryName'
# Every file and console text the same bytes as on Linux: the demo, and generated surveys with their
# damage (converted by the Linux converter; the radar data file beside them).
maps=$(mktemp -d)
for seed in demo 1 2 3 4 5 6; do
  mkdir "$maps/linux" "$maps/win"
  if [ "$seed" = demo ]; then
    cp "$top"/samples/demo/survey.* "$maps/linux/"
    answers='survey\nsurvey\nsurvey\n16.7\n10\n512\n'
  else
    "$linux/survey_gen" "$maps/linux" --seed "$seed" --messy --lines 400 --fixes 900 --step 1
    answers='survey\nsurvey\nsurvey\n16.7\n1\n16\n'
  fi
  (cd "$maps/linux" && printf "$answers" | "$linux/laygps" >/dev/null 2>&1; rm -f console.txt) || true
  cp "$maps/linux"/* "$maps/win/"
  same_on_both "laygps-mappa differs on survey $seed" "$maps" "$linux/laygps-mappa" "$win/laygps-mappa.exe" survey survey
done
# The demo as a site of two profiles with every option of the picks' values: the GPS log made by
# laygps-pos from the receiver's log beside it, so that the receiver's fixes, the UTC instants, the
# offset along the track, the depths and the layers' surfaces all come in.
mkdir "$maps/linux" "$maps/win"
cp "$top"/samples/demo/survey.* "$maps/linux/"
(cd "$maps/linux" && "$linux/laygps-pos" --scarto +01:00 survey.nmea giro.pos >/dev/null &&
   printf 'survey\nsurvey\ngiro\n16.7\n1\n512\n' | "$linux/laygps" >/dev/null 2>&1 &&
   for t in a b; do cp survey.out "$t.out"; cp survey.log "$t.log"; done; rm -f console.txt) || true
cp "$maps/linux"/* "$maps/win/"
same_on_both "laygps-mappa differs on the demo's site" "$maps" "$linux/laygps-mappa" "$win/laygps-mappa.exe" \
  --velocita 0.1 --antenna 1.5 --offset 0.8 --lato 1000 --cella 0.05 --gps giro --sito sito a b
rm -rf "$maps"
echo "laygps-mappa: the same files, console texts and statuses on Linux and under Wine"

# The comparison is left out of CTest's list, where it could only be skipped: it runs here, from the
# test program, in as many shards as there are jobs.
echo "== the comparison with the Linux converter on generated surveys (Surveys/TwoBuilds.SameBytes)"
shards=$(mktemp -d)
i=0
while [ "$i" -lt "$jobs" ]; do
  (cd tests && GTEST_TOTAL_SHARDS=$jobs GTEST_SHARD_INDEX=$i ./unit_tests --gtest_filter='Surveys/TwoBuilds.*' \
     --gtest_brief=1 </dev/null >"$shards/$i.txt" 2>&1; echo $? >"$shards/$i.status") &
  i=$((i + 1))
done
wait
failed=0
i=0
while [ "$i" -lt "$jobs" ]; do
  [ "$(cat "$shards/$i.status")" = 0 ] || { cat "$shards/$i.txt"; failed=1; }
  i=$((i + 1))
done
passed=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests*\./\1/p' "$shards"/*.txt | awk '{ n += $1 } END { print n + 0 }')
echo "$passed of 10 comparisons passed"
rm -rf "$shards"
[ "$failed" = 0 ] || { echo "the comparison with the Linux converter failed" >&2; exit 1; }

# Standard output on NUL is told from a file and a pipe (and only NUL, as the system says it: a
# serial port is a character device too), and a conversion sent there writes the same files.
echo "== standard output on NUL, a file and a pipe, under Wine's cmd"
probe=$(winepath -w "$win/tests/windows/null_probe.exe")
nul_dir=$(mktemp -d)
for case in "NUL:null" "probe.txt:not null" "pipe:not null"; do
  target=${case%%:*} want=${case#*:}
  if [ "$target" = pipe ]; then got=$(cd "$nul_dir" && wine cmd /c "$probe | more" 2>&1 >/dev/null | tr -d '\r')
  else got=$(cd "$nul_dir" && wine cmd /c "$probe > $target" 2>&1 | tr -d '\r'); fi
  [ "$got" = "$want" ] || { echo "standard output on $target: the probe says \"$got\", not \"$want\"" >&2; exit 1; }
done
cp "$top"/samples/demo/survey.* "$nul_dir/"
printf 'survey\r\nsurvey\r\nsurvey\r\n16.7\r\n10\r\n512\r\n' >"$nul_dir/answers.txt"
(cd "$nul_dir" && wine cmd /c "$(winepath -w "$win/laygps.exe") < answers.txt > NUL")
mkdir -p "$nul_dir/linux"
cp "$top"/samples/demo/survey.* "$nul_dir/linux/"
(cd "$nul_dir/linux" && printf 'survey\nsurvey\nsurvey\n16.7\n10\n512\n' | "$linux/laygps" >/dev/null)
cmp "$nul_dir/survey.out" "$nul_dir/linux/survey.out" && cmp "$nul_dir/survey.log" "$nul_dir/linux/survey.log"
rm -rf "$nul_dir"
echo "NUL told from a file and a pipe; the conversion on NUL writes the same files"

# Every screen scenario, against the same expected screens as on Linux: laygps.exe on the console
# of the screen driver, under Wine in a tmux pane, the rows read from the console itself. A run is
# started again only when Wine's loader failed before the program ran.
echo "== screen scenarios on the Windows console, under Wine"
SCREEN_DRIVER="$win/tests/windows/screen_driver.exe" \
  "$top/tests/screen/screen_test.sh" "$win/laygps.exe" "$linux/tests/screen_fixtures"

# What the console shows of the programs' stream texts, against what they wrote: laygps-pos.exe,
# laygps-mappa.exe given names and its /?, laygps.exe's error beside no screen, laygps-pos.exe
# alone on its console, each in an 80 x 25 console, every line whole.
echo "== the console table: the programs' texts as the Windows console shows them, under Wine"
"$top/tests/windows/console_table.sh" "$linux" "$win"
