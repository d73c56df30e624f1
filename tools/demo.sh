#!/bin/sh
# The demo: converts the sample survey in samples/demo with the answers typed for the user, then
# shows where the output table and the match log are and how they begin.
set -e
laygps=$(realpath "$1")
top=$(cd "$(dirname "$0")/.." && pwd)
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
