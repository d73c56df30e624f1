#!/bin/sh
# Tests the Windows build under Wine: the unit tests built for Windows, then the end-to-end tests,
# the bad-input table and the comparison with the Linux converter on generated surveys, run by the
# Linux test build against laygps.exe, then the screen scenarios Wine's console can show.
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
ctest --output-on-failure -j "$jobs" -R '^(Dialogue|RadarFileRun|StartSearch|Conversion|BadInputs)\.|TwoBuilds'

# Wine's console on a Unix terminal wraps and clears rows unlike a Windows console and delivers no
# key for Ctrl-Z, so the scenarios that compare whole screens run on Linux only; the interrupts
# are checked here.
echo "== screen scenarios in tmux: interrupts"
# Wine's console under tmux now and then loses a run: its pane is gone before the first key
# (about one pass in ten here, on Wine's side of the terminal). A pass that fails is tried again,
# three passes at most.
for pass in 1 2 3; do
  if "$top/tests/screen/screen_test.sh" "$top/tools/wine-laygps.sh" "$linux/tests/screen_fixtures" prompt long; then
    exit 0
  fi
  echo "== screen scenarios: pass $pass failed"
done
exit 1
