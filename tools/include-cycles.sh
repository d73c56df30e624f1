#!/bin/sh
# Checks that the parts of one room of src/ lean on each other without a circle. A part is a file's
# name less .h or .cpp (read_table.h and read_table.cpp are one part). By the includes: a part that
# includes "ROOM/OTHER.h" leans on OTHER. By the symbols, given the room's static library: an
# object file that takes a function or a variable that another one defines leans on it (what a
# header declares and another file defines shows there). Fails, naming the parts of a circle, when
# a part leans on itself through others; with --list, prints every edge (PART OTHER) first.
# Usage: include-cycles.sh [--list] FOLDER [LIBRARY.a]   (for example src/mappa)
set -eu
list=false
if [ "${1:-}" = --list ]; then list=true; shift; fi
folder=${1:?usage: include-cycles.sh [--list] FOLDER [LIBRARY.a]}
library=${2:-}
room=$(basename "$folder")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# check WHAT EDGES: no circle among the edges, else the parts of one named.
status=0
check() {
  if $list; then echo "$1:"; sed 's/^/  /' "$2"; fi
  # tsort orders the parts so that each comes after those it leans on, and names a loop when none can.
  if tsort "$2" >/dev/null 2>"$work/loop"; then
    echo "include-cycles: no circle among the parts of $folder, by $1"
  else
    echo "include-cycles: the parts of $folder lean on each other in a circle, by $1:" >&2
    sed -n 's/^tsort: //p' "$work/loop" | grep -v 'input contains a loop' | sort -u | tr '\n' ' ' >&2
    echo >&2
    status=1
  fi
}

for f in "$folder"/*.h "$folder"/*.cpp; do
  [ -f "$f" ] || continue
  part=$(basename "$f"); part=${part%.*}
  sed -n "s|^[[:space:]]*#[[:space:]]*include[[:space:]]*\"$room/\([^\"]*\)\.h\".*|\1|p" "$f" |
    while read -r other; do [ "$other" = "$part" ] || echo "$part $other"; done
done | sort -u >"$work/includes"
check includes "$work/includes"

if [ -n "$library" ]; then
  # nm -A names each symbol's member, LIBRARY[PART.cpp.o]: ; strong definitions only (an inline
  # function or a template is defined, weakly, wherever it is used).
  nm -A -P --defined-only "$library" | sed -n 's|^.*\[\([^].]*\)[^]]*\]: \([^ ]*\) [TDBR] .*|\1 \2|p' >"$work/defined"
  nm -A -P -u "$library" | sed -n 's|^.*\[\([^].]*\)[^]]*\]: \([^ ]*\) [Uu].*|\1 \2|p' >"$work/used"
  awk 'NR == FNR { part[$2] = $1; next } ($2 in part) && part[$2] != $1 { print $1, part[$2] }' \
    "$work/defined" "$work/used" | sort -u >"$work/symbols"
  [ -s "$work/defined" ] || { echo "include-cycles: no symbols defined in $library" >&2; exit 1; }
  check symbols "$work/symbols"
fi
exit $status
