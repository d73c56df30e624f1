#!/bin/bash
# The console table: what the console shows of the programs' texts, under Wine, in an 80 x 25
# console (a tmux pane). Each case runs a program on the console of console_case.exe and reads the
# console's rows back; its reference is the same program's text on a pipe, laid out as a console
# with its own wrap shows it: every line whole, a line wider than the window going on in the rows
# below it.
# Usage: console_table.sh LINUX_BUILD WINDOWS_BUILD [CASE...]   (no case named: all of them)
# Run by tools/test-windows.sh inside its Wine session; alone, it starts one of its own.
# SHOW=1 prints every console's rows.
set -u
linux=$(realpath "$1")
win=$(realpath "$2")
only=("${@:3}")
top=$(cd "$(dirname "$0")/../.." && pwd)
driver="$win/tests/windows/console_case.exe"
command -v tmux >/dev/null || { echo "tmux is missing (apt-get install tmux)"; exit 1; }
[ -f "$driver" ] || { echo "$driver is missing (make windows)"; exit 1; }
if [ -z "${WINEPREFIX:-}" ]; then
  . "$top/tools/wine-session.sh"
  wine_start "$win"
fi
export SHELL="$BASH"
work=$(mktemp -d)
sock="$work/tmux.sock"
trap 'tmux -S "$sock" kill-server 2>/dev/null; [ -n "${KEEP:-}" ] || rm -rf "$work"; command -v wine_stop >/dev/null && wine_stop' EXIT
failures=0
want() { [ ${#only[@]} = 0 ] || [[ " ${only[*]} " == *" $1 "* ]]; }
w() { winepath -w "$1" 2>/dev/null; }

# drive NAME ARG...: console_case.exe with ARG in a new 80 x 25 pane, in the case's folder; its
# status is the driver's. Wine's loader fails about one start in 2,000 before the program runs
# ("failed to map the shared user data"): such a run, and no other, is made again.
drive() {
  local name=$1 attempt args rc="$work/$1.rc" err="$work/$1.err"
  shift
  printf -v args '%q ' "$driver" "$@"
  printf 'WINEDEBUG=err+virtual wine %s 2>%q\necho $? >%q.part; mv %q.part %q\nsleep 600\n' \
    "$args" "$err" "$rc" "$rc" "$rc" >"$work/$name.run"
  for attempt in 1 2 3; do
    rm -f "$rc" "$err"
    tmux -S "$sock" kill-session -t "$name" 2>/dev/null
    tmux -S "$sock" new-session -d -s "$name" -x 80 -y 25 -c "$work/$name" "bash '$work/$name.run'"
    for _ in $(seq 1 1800); do [ -f "$rc" ] && break; sleep 0.1; done
    tmux -S "$sock" kill-session -t "$name" 2>/dev/null
    [ -f "$rc" ] || { echo "$name: the driver did not end"; return 1; }
    grep -q 'failed to map the shared user data' "$err" || break
    echo "$name: Wine's loader failed before the program ran, attempt $attempt"
  done
  [ "$(cat "$rc")" = 0 ] || { echo "$name: the driver's status $(cat "$rc")"; cat "$err"; return 1; }
}

ok() { echo "ok   $1${2:+: $2}"; }
fail() { echo "FAIL $1${2:+: $2}"; failures=$((failures + 1)); }

# compare NAME: the console's rows against the reference text laid out.
compare() {
  local name=$1 d="$work/$1"
  drive "$name" layout "$(w "$d/reference.txt")" "$(w "$d/expected.txt")" || { fail "$name" "the layout"; return; }
  [ -z "${SHOW:-}" ] || { echo "--- $name"; cat -n "$d/rows.txt"; }
  if diff "$d/expected.txt" "$d/rows.txt" >"$d/diff.txt"; then ok "$name" "every line whole"
  else fail "$name" "the console's rows (>) against the text laid out (<)"; cat "$d/diff.txt"; fi
}

# same_case NAME [DRIVER_OPTION...] -- PROGRAM ARG...: the program on a pipe, then on the
# console; the rows against the pipe's text, the statuses the same.
same_case() {
  local name=$1 d="$work/$1" options=()
  shift
  while [ "$1" != -- ]; do options+=("$1"); shift; done
  shift
  drive "$name" pipe "$(w "$d/reference.txt")" "${options[@]}" "$@" || { fail "$name" "the run on a pipe"; return; }
  drive "$name" console "$(w "$d/rows.txt")" "${options[@]}" "$@" || { fail "$name" "the run on the console"; return; }
  compare "$name"
  local piped shown
  piped=$(cat "$d/reference.txt.status") shown=$(cat "$d/rows.txt.status")
  if [ "$piped" = "$shown" ]; then ok "$name" "status $shown on both"; else fail "$name" "status $piped on a pipe, $shown on the console"; fi
}

# laygps-pos on a receiver's log whose summary has lines far wider than the window.
if want pos-log; then
  mkdir "$work/pos-log"
  cp "$top/tests/pos/rover.nmea" "$work/pos-log/"
  same_case pos-log -- "$(w "$win/laygps-pos.exe")" rover.nmea
fi

# laygps-pos with no log, from a prompt (the console shared with the driver): its usage error,
# and no wait for a key.
if want pos-prompt; then
  mkdir "$work/pos-prompt"
  same_case pos-prompt -- "$(w "$win/laygps-pos.exe")"
fi

# laygps-mappa given the demo survey, converted, and its GPS log: the map's summary.
if want mappa-survey; then
  mkdir "$work/mappa-survey"
  cp "$top"/samples/demo/survey.* "$work/mappa-survey/"
  (cd "$work/mappa-survey" && printf 'survey\nsurvey\nsurvey\n16.7\n10\n512\n' | "$linux/laygps" >/dev/null 2>&1)
  same_case mappa-survey -- "$(w "$win/laygps-mappa.exe")" survey survey
fi

# laygps-mappa's usage, asked for as a Windows user asks: written before anything starts, accents
# and all.
if want mappa-help; then
  mkdir "$work/mappa-help"
  same_case mappa-help -- "$(w "$win/laygps-mappa.exe")" '/?'
fi

# laygps.exe's text beside no screen: the answers from a file, standard output to a file, and the
# error of a name too long on the console, wider than the window.
if want laygps-error; then
  mkdir "$work/laygps-error"
  printf '%s\r\n' "rilievo_della_mattina_lungo_il_canale_di_scolo_sezione_nord_est" >"$work/laygps-error/answers.txt"
  same_case laygps-error --in answers.txt --out out.txt -- "$(w "$win/laygps.exe")"
fi

# laygps-pos.exe started alone on a console of its own, as a double click starts it: its usage,
# how a log is given to it, and the wait for a key, which is answered. The reference is its usage
# on a pipe, then what only a double click writes.
if want pos-alone; then
  d="$work/pos-alone"
  mkdir "$d"
  if drive pos-alone pipe "$(w "$d/usage.txt")" "$(w "$win/laygps-pos.exe")" --help &&
     drive pos-alone console "$(w "$d/rows.txt")" --alone --key-at "Premere un tasto" "$(w "$win/laygps-pos.exe")"; then
    { cat "$d/usage.txt"; cat <<'EOF'

Trascinare il registro del ricevitore sull'icona di laygps-pos: il .pos e il
resoconto compaiono accanto al registro. Trascinando insieme il registro e il
file .bin del rilievo, il registro è controllato anche contro l'ora della
traccia 0 del radar, e l'avvio scritto se serve (come con --radar).

EOF
      printf 'Premere un tasto per chiudere la finestra.'; } >"$d/reference.txt"
    compare pos-alone
    status=$(cat "$d/rows.txt.status")
    if [ "$status" = 2 ]; then ok pos-alone "status 2, as with no log from a prompt"; else fail pos-alone "status $status"; fi
  else
    fail pos-alone "the runs"
  fi
fi

# Two tables and their GPS log dropped together on laygps-mappa.exe, on a console of its own as
# a drop leaves it: a site named after their folder, beside them, and the wait for a key.
if want mappa-drop-site; then
  d="$work/mappa-drop-site"
  mkdir "$d"
  cp "$top"/samples/demo/survey.* "$d/"
  (cd "$d" && printf 'survey\nsurvey\nsurvey\n16.7\n10\n512\n' | "$linux/laygps" >/dev/null 2>&1 &&
     for t in a b; do cp survey.out "$t.out"; cp survey.log "$t.log"; done)
  if drive mappa-drop-site console "$(w "$d/rows.txt")" --alone --key-at "Premere un tasto" \
       "$(w "$win/laygps-mappa.exe")" "$(w "$d/b.out")" "$(w "$d/survey.pos")" "$(w "$d/a.out")"; then
    status=$(cat "$d/rows.txt.status")
    if [ "$status" = 0 ]; then ok mappa-drop-site "status 0"; else fail mappa-drop-site "status $status"; cat "$d/rows.txt"; fi
    for f in mappa-drop-site.html mappa-drop-site-punti.csv a.html b.html; do
      if [ -f "$d/$f" ]; then ok mappa-drop-site "$f written"; else fail mappa-drop-site "$f missing"; fi
    done
    if grep -q "sito mappa-drop-site: 2 profili" "$d/rows.txt"; then ok mappa-drop-site "the site said"
    else fail mappa-drop-site "the site not said"; cat "$d/rows.txt"; fi
  else
    fail mappa-drop-site "the run"
  fi
fi

echo "console table: $failures failure(s)"
[ "$failures" = 0 ]
