#!/bin/bash
# Screen tests in a real terminal: tmux 80 x 25, answers typed with send-keys, the pane captured
# and compared row by row with the expected screens beside this script.
# Usage: screen_test.sh LAYGPS FIXTURE_MAKER [SCENARIO...]   (no scenario named: all of them)
set -u
laygps=$(realpath "$1")
maker=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
command -v tmux >/dev/null || { echo "tmux is missing (apt-get install tmux)"; exit 1; }
work=$(mktemp -d)
sock="$work/tmux.sock"
trap 'tmux -S "$sock" kill-server 2>/dev/null; [ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
failures=0
only=("${@:3}")
# want NAME: true when the scenario is to run.
want() { [ ${#only[@]} = 0 ] || [[ " ${only[*]} " == *" $1 "* ]]; }

# start NAME: runs the converter in a new 80x25 pane inside the scenario folder; the pane then
# shows the exit status and whether the terminal is back in line mode. The keys wait for the first
# prompt: typed before the program has set up its terminal, they would reach it through the
# terminal's line mode (Enter as LF, which Wine's console hands over as Ctrl+J, not as Enter).
start() {
  tmux -S "$sock" new-session -d -s "$1" -x 80 -y 25 -c "$work/$1" \
    "$laygps; printf \"STATUS=%s %s\" \$? \$(stty -a | grep -o -- '-\\?icanon' | head -1); sleep 600"
  sleep 0.3
  for _ in $(seq 1 100); do screen "$1" | grep -q 'nome file \*.bin' && break; sleep 0.1; done
}
keys() { tmux -S "$sock" send-keys -t "$1" "${@:2}"; sleep 0.15; }
wait_status() {
  for _ in $(seq 1 200); do
    tmux -S "$sock" capture-pane -p -t "$1" | grep -q 'STATUS=' && return 0
    sleep 0.1
  done
  echo "$1: the run did not end"; return 1
}
screen() { tmux -S "$sock" capture-pane -p -t "$1"; }
# SHOW=1 prints every captured screen with its row numbers.
show() { [ -z "${SHOW:-}" ] || { echo "--- $1"; screen "$1" | cat -n; }; }
# expect NAME FILE [ROWS]: compares the captured rows (all, or the first ROWS) with FILE.
expect() {
  local rows=${3:-25}
  show "$1"
  [ -z "${UPDATE:-}" ] || screen "$1" >"$here/$2"  # UPDATE=1 takes the captured screens as expected
  if diff <(screen "$1" | head -n "$rows") <(head -n "$rows" "$here/$2") >"$work/$1.diff"; then
    echo "ok   $1"
  else
    echo "FAIL $1"; cat "$work/$1.diff"; failures=$((failures + 1))
  fi
}
check() {  # check NAME DESCRIPTION COMMAND...
  if "${@:3}"; then echo "ok   $1: $2"; else echo "FAIL $1: $2"; failures=$((failures + 1)); fi
}

answers=(16.7 Enter 10 Enter 1024 Enter)

# A normal run, with Backspace editing the layer name.
if want normal; then
  "$maker" normal "$work/normal"
  start normal
  keys normal survey Enter
  keys normal surwex BSpace BSpace BSpace vey Enter
  keys normal survey Enter "${answers[@]}"
  wait_status normal && expect normal normal.screen
fi

# A shorter record on row 16 leaves the tail of the longer one visible.
if want shorter; then
  "$maker" shorter "$work/shorter"
  start shorter
  keys shorter survey Enter survey Enter survey Enter "${answers[@]}"
  wait_status shorter && expect shorter shorter.screen
fi

# A second-fix line of exactly 80 characters leaves the row below it untouched.
if want eighty; then
  "$maker" eighty "$work/eighty"
  start eighty
  keys eighty survey Enter survey Enter survey Enter "${answers[@]}"
  wait_status eighty && expect eighty eighty.screen
fi

# Empty answers at a number prompt push the dialogue past the last row, so the screen scrolls, and
# a conversion of thousands of lines draws only some of its frames: the screen must still be the
# one every text written in full would leave.
if want scrolled; then
  "$maker" scrolled "$work/scrolled"
  start scrolled
  keys scrolled survey Enter survey Enter survey Enter
  for _ in $(seq 1 16); do keys scrolled Enter; done
  keys scrolled "${answers[@]}"
  wait_status scrolled && expect scrolled scrolled.screen
fi

# An interrupt at a prompt: status 255 and the terminal back in line mode.
if want prompt; then
  mkdir -p "$work/prompt"
  start prompt
  keys prompt survey Enter
  keys prompt C-c
  wait_status prompt
  check prompt "status 255, terminal restored" grep -q 'STATUS=255 icanon' <(screen prompt)
fi

# The end-of-input key at a name prompt: the names that follow are empty.
if want ctrlz; then
  mkdir -p "$work/ctrlz"
  start ctrlz
  keys ctrlz survey Enter
  keys ctrlz C-z
  wait_status ctrlz
  show ctrlz
  check ctrlz "names after Ctrl-Z are empty" grep -q '^nome file log : .log$' <(screen ctrlz)
  check ctrlz "status 1 after the layer message" grep -q 'Cannot open  file lay .lay' <(screen ctrlz)
fi

# An interrupt during a long conversion: status 255 and whole lines in both outputs.
if want long; then
  "$maker" long "$work/long"
  start long
  keys long survey Enter survey Enter survey Enter 16.7 Enter 1 Enter 16 Enter
  # Interrupted once the conversion shows its progress ("letti ... Bytes", wherever a console puts
  # it), however long the start took: a fast run of the whole file takes only seconds.
  for _ in $(seq 1 600); do screen long | grep -q ' Bytes ' && break; sleep 0.1; done
  keys long C-c
  wait_status long
  check long "status 255, terminal restored" grep -q 'STATUS=255 icanon' <(screen long)
  out="$work/long/survey.out"; log="$work/long/survey.log"
  check long "output table ends with a whole line" test "$(tail -c 2 "$out" | od -An -c | tr -d ' ')" = '\r\n'
  check long "match log ends with a whole line" test "$(tail -c 2 "$log" | od -An -c | tr -d ' ')" = '\r\n'
  check long "one log line per converted line" test "$(($(wc -l <"$out") - 1))" = "$(wc -l <"$log")"
  check long "stopped before the end" test "$(wc -l <"$log")" -lt 3000000

fi
echo "$failures screen check(s) failed"
[ "$failures" = 0 ]
