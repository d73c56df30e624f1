#!/bin/sh
# The commands that the README and the manual pages give a reader of the source tree, run in the
# state the text puts the reader in: from the top of a tree where the Quick start's demo has run
# (its own output, and the map's command it ends on, pasted), and in a survey's folder for the
# manual pages' examples. Each command is taken from its document as it stands there, so a
# document that changes a command changes what is run.
# Usage: documented_commands.sh BUILD SOURCE
set -eu
build=$(realpath "$1")
top=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { printf 'FAIL %s\n' "$*"; failures=$((failures + 1)); }
# run DIR COMMAND: COMMAND through the shell in DIR, the programs of the build first on the PATH;
# it must end with status 0.
run() {
  if (cd "$1" && PATH="$build:$PATH" sh -c "$2") >"$work/out.txt" 2>&1; then printf 'ok   %s\n' "$2"
  else fail "$2 (status $?)"; cat "$work/out.txt"; fi
}
# lines PATTERN FILE: the lines of FILE that match PATTERN, without their indent and "$ ".
lines() { sed -n "s|^ *\\\$\\{0,1\\} *\\($1.*\\)\$|\\1|p" "$2"; }

# The tree after the Quick start: the demo run by its own script, with this build as build/.
tree="$work/tree"
mkdir -p "$tree"
cp -r "$top/tools" "$top/samples" "$tree/"
ln -s "$build" "$tree/build"
(cd "$tree" && sh tools/demo.sh) >"$work/demo.txt" 2>&1 || { cat "$work/demo.txt"; fail "sh tools/demo.sh"; }
pasted=$(grep -v '^ *$' "$work/demo.txt" | tail -n 1 | sed 's/^ *//')
case $pasted in build/laygps-mappa\ *) run "$tree" "$pasted" ;; *) fail "the demo does not end on the map's command: $pasted" ;; esac
grep -qxF "    $pasted" "$top/README.md" || fail "the README does not give the demo's last command: $pasted"
for doc in "$top/README.md" "$top/doc/laygps-mappa.1.in"; do
  lines 'build/laygps-mappa ' "$doc" | sed 's/\\e/\\/g' >"$work/commands"
  [ -s "$work/commands" ] || fail "no build/laygps-mappa command in $doc"
  while IFS= read -r command; do run "$tree" "$command"; done <"$work/commands"
done

# laygps(1): the demo survey converted with answers on a pipe, in its folder.
mkdir -p "$work/survey"
cp "$top"/samples/demo/survey.* "$work/survey/"
lines "printf 'survey" "$top/doc/laygps.1.in" | sed 's/\\e/\\/g' >"$work/commands"
[ -s "$work/commands" ] || fail "no printf example in laygps(1)"
while IFS= read -r command; do run "$work/survey" "$command"; done <"$work/commands"

# laygps(1)'s Windows batch file is LEGGIMI.txt's, which the Wine tests run.
sed -n '/windows batch: begin/,/windows batch: end/p' "$top/doc/laygps.1.in" | sed '1,2d;$d' | sed '$d' >"$work/manual.bat"
awk '/^    @echo off/ { on = 1 } on { sub(/^    /, ""); print } on && /^goto :eof/ && ++ends == 2 { exit }' \
  "$top/packaging/LEGGIMI.txt" >"$work/leggimi.bat"
if [ -s "$work/manual.bat" ] && cmp -s "$work/manual.bat" "$work/leggimi.bat"; then echo "ok   laygps(1)'s batch file is LEGGIMI.txt's"
else fail "laygps(1)'s batch file differs from LEGGIMI.txt's"; diff "$work/manual.bat" "$work/leggimi.bat" | head; fi

# From the receiver to the map in three commands, as the README and laygps-pos(1) give them, in a
# copy of the demo's folder with its receiver's log: the converter's answers as the comment gives
# them, on a pipe.
for doc in "$top/README.md" "$top/doc/laygps-pos.1.in"; do
  giro="$work/giro"
  rm -rf "$giro"
  mkdir -p "$giro"
  cp "$top"/samples/demo/survey.* "$giro/"
  pos=$(lines 'laygps-pos --scarto' "$doc")
  [ -n "$pos" ] || fail "no laygps-pos example in $doc"
  run "$giro" "$pos"
  grep -q '^ *laygps  *# \(answers: \)\{0,1\}survey, survey, giro, 16.7, \(a \)\{0,1\}GPS step \(of \)\{0,1\}1, 512$' "$doc" ||
    fail "$doc no longer gives the converter's answers as this test types them"
  run "$giro" "printf 'survey\\nsurvey\\ngiro\\n16.7\\n1\\n512\\n' | laygps"
  map=$(lines 'laygps-mappa survey giro' "$doc")
  [ -n "$map" ] || fail "no laygps-mappa example after laygps-pos in $doc"
  run "$giro" "$map"
  grep -q '^registro del ricevitore: 1491 posizioni da survey.nmea' "$work/out.txt" ||
    { fail "laygps-mappa did not check against the receiver's log"; cat "$work/out.txt"; }
done

[ $failures = 0 ] || { echo "$failures documented command(s) failed"; exit 1; }
echo "every documented command of the source tree ran"
