#!/bin/bash
# Screen tests: the same scenarios against one set of expected screens, on two systems.
# - Linux: the converter in a tmux pane of 80 x 25, the keys typed with send-keys, the pane
#   captured.
# - Windows (SCREEN_DRIVER names screen_driver.exe, LAYGPS is laygps.exe): under Wine, in a tmux
#   pane of 80 x 25 whose console the driver shares with laygps.exe; the driver types the keys as
#   key events and reads the console's own window back.
# The rows are compared with the expected screens beside this script; the exit status and whether
# the terminal or console is back in its own mode are checked beside them.
# Usage: screen_test.sh LAYGPS FIXTURE_MAKER [SCENARIO...]   (no scenario named: all of them)
# UPDATE=1 takes the captured screens as the expected ones; SHOW=1 prints every captured screen.
set -u
laygps=$(realpath "$1")
maker=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
driver=${SCREEN_DRIVER:+$(realpath "$SCREEN_DRIVER")}
system=$([ -n "$driver" ] && echo windows || echo linux)
command -v tmux >/dev/null || { echo "tmux is missing (apt-get install tmux)"; exit 1; }
work=$(mktemp -d)
sock="$work/tmux.sock"
# tmux runs a pane's command with the user's shell: with dash, the shell itself would end on the
# Ctrl-C that the converter handles, and the pane would write no status.
export SHELL="$BASH"
trap 'tmux -S "$sock" kill-server 2>/dev/null; [ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
failures=0
only=("${@:3}")
# want NAME: true when the scenario is to run.
want() { [ ${#only[@]} = 0 ] || [[ " ${only[*]} " == *" $1 "* ]]; }

pane() { tmux -S "$sock" capture-pane -p -t "$1"; }
shows() { pane "$1" | grep -qF -- "$2"; }

# The steps of a scenario, in the driver's words: wait:TEXT (until TEXT shows), type:TEXT,
# key:Enter, key:BSpace, key:C-z, key:C-d (POSIX terminals only), hex:XX (a byte as it stands),
# pause:SECONDS and seen:TEXT (TEXT on the screen by now, else the run fails; POSIX terminals only), ctrl-c, ctrl-break (Windows only). A scenario whose steps this system cannot make is left out.
tmux_step() {
  case "$2" in
    wait:*) for _ in $(seq 1 600); do shows "$1" "${2#wait:}" && break; sleep 0.1; done; return ;;
    type:*) tmux -S "$sock" send-keys -t "$1" -l "${2#type:}" ;;
    hex:*) tmux -S "$sock" send-keys -t "$1" -H "${2#hex:}" ;;
    pause:*) sleep "${2#pause:}" ;;
    seen:*) sleep 0.15; shows "$1" "${2#seen:}" || { echo "$1: ${2#seen:} not on the screen in time"; return 1; } ;;
    key:*) tmux -S "$sock" send-keys -t "$1" "${2#key:}" ;;
    ctrl-c) tmux -S "$sock" send-keys -t "$1" C-c ;;
    ctrl-break) echo "skip $1: no Ctrl-Break on a POSIX terminal"; return 2 ;;
    *) echo "no such step on Linux: $2"; return 1 ;;
  esac
  sleep 0.15
}

# run_linux NAME STEP...: the converter in a new pane inside the scenario folder; when it ends,
# $work/NAME.status holds its status and whether the terminal is back in line mode with echo.
run_linux() {
  local name=$1 status="$work/$1.status"
  tmux -S "$sock" new-session -d -s "$name" -x 80 -y 25 -c "$work/$name" \
    "$laygps; s=\$?; m=\$(stty -a | tr ' ;' '\n\n'); \
     if echo \"\$m\" | grep -qx icanon && echo \"\$m\" | grep -qx echo; then r=restored; else r=changed; fi; \
     echo \"\$s \$r\" >'$status.part'; mv '$status.part' '$status'; sleep 600"
  local step r
  for step in "${@:2}"; do tmux_step "$name" "$step" || { r=$?; tmux -S "$sock" kill-session -t "$name"; return $r; }; done
  for _ in $(seq 1 600); do [ -f "$status" ] && break; sleep 0.1; done
  [ -f "$status" ] || { echo "$name: the run did not end"; return 1; }
  pane "$name" >"$work/$name.rows"
  echo $(($(tmux -S "$sock" display-message -p -t "$name" '#{cursor_y}') + 1)) >"$work/$name.cursor"
}

# run_windows NAME STEP...: the driver and laygps.exe under Wine in a new pane. Wine's loader fails
# about one start in 2,000 before the program runs ("failed to map the shared user data"): such a
# run, and no other, is started again.
run_windows() {
  local name=$1 attempt
  local result="$work/$name.rows" err="$work/$name.wine-err" rc="$work/$name.rc"
  local args
  printf -v args '%q ' "$driver" "$(winepath -w "$result" 2>/dev/null)" "$(winepath -w "$laygps" 2>/dev/null)" "${@:2}"
  printf 'WINEDEBUG=err+virtual wine %s 2>%q\necho $? >%q.part; mv %q.part %q\nsleep 600\n' \
    "$args" "$err" "$rc" "$rc" "$rc" >"$work/$name.run"
  for attempt in 1 2 3; do
    rm -f "$result" "$result.status" "$err" "$rc"
    tmux -S "$sock" kill-session -t "$name" 2>/dev/null
    tmux -S "$sock" new-session -d -s "$name" -x 80 -y 25 -c "$work/$name" "bash '$work/$name.run'"
    for _ in $(seq 1 1800); do [ -f "$rc" ] && break; sleep 0.1; done
    [ -f "$rc" ] || { echo "$name: the run did not end"; return 1; }
    grep -q 'failed to map the shared user data' "$err" || break
    echo "$name: Wine's loader failed before the program ran, attempt $attempt"
  done
  if [ "$(cat "$rc")" = 3 ]; then echo "skip $name: $(grep -a screen_driver "$err")"; return 2; fi
  [ "$(cat "$rc")" = 0 ] && [ -f "$result.status" ] || { echo "$name: the driver failed (status $(cat "$rc")$([ -f "$result.status" ] || echo ", no result"))"; cat "$err"; return 1; }
  mv "$result.status" "$work/$name.status"
  mv "$result.cursor" "$work/$name.cursor"
}

ok() { echo "ok   $1${2:+: $2}"; }
fail() { echo "FAIL $1${2:+: $2}"; failures=$((failures + 1)); }

# scenario NAME STEP...: makes its folder and runs it on this system; a run that does not end
# counts as a failure, one this system cannot make (status 2) is left out.
scenario() {
  mkdir -p "$work/$1"
  "run_$system" "$@"
  local r=$?
  [ $r = 1 ] && fail "$1" "the run"
  return $r
}
# expect NAME FILE: compares the captured rows with FILE.
expect() {
  [ -z "${SHOW:-}" ] || { echo "--- $1"; cat -n "$work/$1.rows"; }
  [ -z "${UPDATE:-}" ] || cp "$work/$1.rows" "$here/$2"
  if diff "$work/$1.rows" "$here/$2" >"$work/$1.diff"; then ok "$1"; else fail "$1"; cat "$work/$1.diff"; fi
}
check() {  # check NAME DESCRIPTION COMMAND...
  if "${@:3}"; then ok "$1" "$2"; else fail "$1" "$2"; fi
}
# status NAME STATUS: the exit status, the terminal or console back in its own mode, and the cursor
# at the start of the row below the lowest row the program wrote on.
status() {
  check "$1" "status $2, terminal restored" test "$(cat "$work/$1.status")" = "$2 restored"
  local lowest
  lowest=$(grep -n . "$work/$1.rows" | tail -n 1 | cut -d: -f1)
  check "$1" "cursor on the row below the screen" test "$(cat "$work/$1.cursor")" = "$((lowest + 1))"
}
# whole_lines NAME: both outputs end with a whole line, one log line per converted line.
whole_lines() {
  local out="$work/$1/survey.out" log="$work/$1/survey.log"
  check "$1" "output table ends with a whole line" test "$(tail -c 2 "$out" | od -An -c | tr -d ' ')" = '\r\n'
  check "$1" "match log ends with a whole line" test "$(tail -c 2 "$log" | od -An -c | tr -d ' ')" = '\r\n'
  check "$1" "one log line per converted line" test "$(($(wc -l <"$out") - 1))" = "$(wc -l <"$log")"
  check "$1" "stopped before the end" test "$(wc -l <"$log")" -lt 3000000
}

first="wait:nome file *.bin"
answers=(type:16.7 key:Enter type:10 key:Enter type:1024 key:Enter)
names=(type:survey key:Enter type:survey key:Enter type:survey key:Enter)

# A normal run, with Backspace editing the layer name.
if want normal; then
  "$maker" normal "$work/normal"
  scenario normal "$first" type:survey key:Enter type:surwex key:BSpace key:BSpace key:BSpace type:vey key:Enter \
    type:survey key:Enter "${answers[@]}" && { expect normal normal.screen; status normal 0; }
fi

# A shorter record on row 16 leaves the tail of the longer one visible.
if want shorter; then
  "$maker" shorter "$work/shorter"
  scenario shorter "$first" "${names[@]}" "${answers[@]}" && { expect shorter shorter.screen; status shorter 0; }
fi

# A second-fix line of exactly 80 characters leaves the row below it untouched.
if want eighty; then
  "$maker" eighty "$work/eighty"
  scenario eighty "$first" "${names[@]}" "${answers[@]}" && { expect eighty eighty.screen; status eighty 0; }
fi

# Empty answers at a number prompt push the dialogue past the last row, so the screen scrolls, and
# a conversion of thousands of lines draws only some of its frames: the screen must still be the
# one every text written in full would leave.
if want scrolled; then
  "$maker" scrolled "$work/scrolled"
  enters=(); for _ in $(seq 1 16); do enters+=(key:Enter); done
  scenario scrolled "$first" "${names[@]}" "${enters[@]}" "${answers[@]}" && { expect scrolled scrolled.screen; status scrolled 0; }
fi

# An accented base name, typed whole: echoed whole, and the files of that name converted.
if want accented; then
  "$maker" accented "$work/accented"
  accented=(type:profilo_è key:Enter)
  scenario accented "$first" "${accented[@]}" "${accented[@]}" "${accented[@]}" "${answers[@]}" && {
    expect accented accented.screen; status accented 0
    check accented "the output table of the accented name" test -s "$work/accented/profilo_è.out"
  }
fi

# The echo is the line: what the screen shows of a typed name is the name the program goes on
# with (the layer name, shown again as "nome file dati generati").
# A lone first byte of a character, then Backspace: the one key goes, "?" and byte together.
if [ "$system" = linux ] && want echo-lead; then
  scenario echo-lead "$first" type:survey key:Enter type:ab hex:c3 key:BSpace type:c key:Enter key:C-z &&
    { expect echo-lead echo-lead.screen; status echo-lead 1; }
fi
# A lone first byte shows its "?" at once, before any other key comes.
if [ "$system" = linux ] && want echo-lone; then
  scenario echo-lone "$first" type:survey key:Enter type:ab hex:c3 "seen:ab?" type:c key:Enter key:C-z &&
    { expect echo-lone echo-lone.screen; status echo-lone 1; }
fi
# What takes no cell on the terminal takes none on the screen: zero-width format characters
# (U+200B, U+200D, U+FEFF) and Hangul's vowel and final jamo join the character before them, the
# soft hyphen and a prepended concatenation mark (U+0600) take one, and Backspace takes each key
# whole. A combining mark typed after column 80 joins the character there.
if [ "$system" = linux ] && want echo-widths; then
  scenario echo-widths "$first" type:survey key:Enter type:a​bcd "type:‍|" type:x﻿y key:BSpace \
    type:한 type:Z type:x­y type:x؀y key:Enter &&
    { expect echo-widths echo-widths.screen; status echo-widths 1; }
fi
if [ "$system" = linux ] && want echo-mark80; then
  scenario echo-mark80 "$first" type:xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxA type:́ type:Y key:Enter &&
    { expect echo-mark80 echo-mark80.screen; status echo-mark80 1; }
fi
# Two bytes that cannot start a character, then Backspace: one "?" goes, the other stays.
if [ "$system" = linux ] && want echo-stray; then
  scenario echo-stray "$first" type:survey key:Enter type:xa hex:80 hex:80 key:BSpace type:c key:Enter key:C-z &&
    { expect echo-stray echo-stray.screen; status echo-stray 1; }
fi
# Backspace at the start of a row the line wrapped onto goes back to column 80 of the row above.
if want echo-wrap; then
  scenario echo-wrap "$first" type:xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx key:BSpace type:Y key:Enter &&
    { expect echo-wrap echo-wrap.screen; status echo-wrap 1; }
fi
# Wide characters take two cells, as on the terminal: Backspace takes both back; one that would
# start in column 80 starts the next row, and Backspace skips the column it left empty. Wine's
# console lays a wide character in one cell: there the first case holds, the second cannot.
if want echo-wide; then
  scenario echo-wide "$first" type:survey key:Enter type:日本 key:BSpace key:Enter key:C-z &&
    { expect echo-wide echo-wide.screen; status echo-wide 1; }
fi
if [ "$system" = linux ] && want echo-wide-wrap; then
  scenario echo-wide-wrap "$first" type:a日日日日日日日日日日日日日日日日日日日日日日 key:BSpace type:Z key:Enter &&
    { expect echo-wide-wrap echo-wide-wrap.screen; status echo-wide-wrap 1; }
fi
# A lone Esc is dropped without the key after it (the Windows console drops it itself).
if [ "$system" = linux ] && want echo-esc; then
  scenario echo-esc "$first" type:survey key:Enter key:Escape pause:0.5 type:abc key:Enter key:C-z &&
    { expect echo-esc echo-esc.screen; status echo-esc 1; }
fi

# A GPS log that is not there: the message, status 1.
if want missing; then
  "$maker" missing "$work/missing"
  scenario missing "$first" "${names[@]}" "${answers[@]}" && { expect missing missing.screen; status missing 1; }
fi

# A name of twelve characters is refused at once.
if want toolong; then
  scenario toolong "$first" type:survey_12345 key:Enter && { expect toolong toolong.screen; status toolong 1; }
fi

# The end-of-input key at a name prompt: the names that follow are empty, and the layer file ".lay"
# cannot be opened.
if want ctrlz; then
  scenario ctrlz "$first" type:survey key:Enter key:C-z && { expect ctrlz ctrlz.screen; status ctrlz 1; }
fi

# The end-of-input keys at the first prompt: Ctrl-Z, and on a POSIX terminal Ctrl-D too, the same.
if want ctrlz-first; then
  scenario ctrlz-first "$first" key:C-z && { expect ctrlz-first end-of-input.screen; status ctrlz-first 1; }
fi
if [ "$system" = linux ] && want ctrld-first; then
  scenario ctrld-first "$first" key:C-d && { expect ctrld-first end-of-input.screen; status ctrld-first 1; }
fi

# An interrupt at a prompt: status 255 and the terminal back in line mode.
if want prompt; then
  scenario prompt "$first" type:survey key:Enter ctrl-c && status prompt 255
fi

# An interrupt during a long conversion, once it shows its progress ("letti ... Bytes", wherever
# a console puts it), however long the start took: status 255 and whole lines in both outputs.
if want long; then
  "$maker" long "$work/long"
  scenario long "$first" "${names[@]}" type:16.7 key:Enter type:1 key:Enter type:16 key:Enter "wait: Bytes " ctrl-c &&
    { status long 255; whole_lines long; }
fi

# Ctrl-Break, which goes to the whole console, during a long conversion: as Ctrl-C (Windows only).
if [ "$system" = windows ] && want break; then
  "$maker" long "$work/break"
  scenario break "$first" "${names[@]}" type:16.7 key:Enter type:1 key:Enter type:16 key:Enter "wait: Bytes " ctrl-break &&
    { status break 255; whole_lines break; }
fi

echo "$failures screen check(s) failed"
[ "$failures" = 0 ]
