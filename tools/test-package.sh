#!/bin/sh
# Checks the Debian package and the installed layout: lintian finds no error in the .deb, mandoc's
# linter nothing in the manual page, `cmake --install` lays out the program, the manual page and
# the documentation with the demo survey, and the packaged program, extracted into a temporary
# folder, converts the demo survey to the same bytes as the program of the build.
# Usage: test-package.sh BUILD
set -eu
build=$(realpath "$1")
top=$(cd "$(dirname "$0")/.." && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb="$build/laygps_${version}_amd64.deb"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== lintian $deb"
# Its warnings and errors alone, and either fails the package; its note on running as root, which
# a build machine does, is left out.
status=0
lintian --fail-on error,warning "$deb" >"$work/lintian.txt" 2>&1 || status=$?
grep -v 'running with root privileges is not recommended' "$work/lintian.txt" || true
[ $status = 0 ] || { echo "lintian failed on $deb" >&2; exit 1; }

echo "== mandoc -T lint -W warning"
mandoc -T lint -W warning "$build/laygps.1" "$build/laygps-mappa.1" "$build/laygps-pos.1"
# The converter's page sends a reader to the other two, where it advises a 1 Hz log and in SEE ALSO.
for page in laygps-mappa laygps-pos; do
  [ "$(mandoc -T ascii "$build/laygps.1" | sed "s/.\x08//g" | grep -c "$page(1)")" -ge 2 ] ||
    { echo "laygps(1) names $page(1) less than twice" >&2; exit 1; }
done

echo "== cmake --install"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
for f in bin/laygps bin/laygps-mappa bin/laygps-pos share/man/man1/laygps.1 share/man/man1/laygps-mappa.1 \
         share/man/man1/laygps-pos.1 share/doc/laygps/README.md \
         share/doc/laygps/examples/demo/survey.bin share/doc/laygps/examples/demo/survey.lay \
         share/doc/laygps/examples/demo/survey.pos; do
  [ -f "$work/prefix/$f" ] || { echo "cmake --install did not lay out $f" >&2; exit 1; }
done

# convert PROGRAM DIR: the demo survey converted in DIR, answers on a pipe.
convert() {
  mkdir -p "$2"
  cp "$top"/samples/demo/survey.* "$2"/
  (cd "$2" && printf 'survey\nsurvey\nsurvey\n16.7\n10\n512\n' | "$1" >console.txt 2>&1) || {
    echo "$1 ended with status $? on the demo survey" >&2; exit 1; }
  grep -q 'Terminato il file survey.bin' "$2/console.txt"
}

echo "== the packaged program converts the demo survey"
dpkg-deb -x "$deb" "$work/root"
convert "$work/root/usr/bin/laygps" "$work/packaged"
convert "$build/laygps" "$work/built"
cmp "$work/packaged/survey.out" "$work/built/survey.out"
cmp "$work/packaged/survey.log" "$work/built/survey.log"
cmp "$work/packaged/console.txt" "$work/built/console.txt"
cmp "$work/root/usr/share/doc/laygps/examples/demo/survey.lay" "$top/samples/demo/survey.lay"
echo "== the packaged laygps-mappa maps the converted demo survey"
"$work/root/usr/bin/laygps-mappa" "$work/packaged/survey" "$work/packaged/survey" >/dev/null
"$build/laygps-mappa" "$work/built/survey" "$work/built/survey" >/dev/null
for f in survey.geojson survey-traccia.geojson survey.kml survey.html; do cmp "$work/packaged/$f" "$work/built/$f"; done
# Every picture the installed README names is in the package, where the README's path puts it.
dpkg-deb -c "$deb" >"$work/contents.txt"
for picture in $(grep -o 'doc/[A-Za-z0-9_-]*\.png' "$work/root/usr/share/doc/laygps/README.md" | sort -u); do
  grep -q "\./usr/share/doc/laygps/$picture\$" "$work/contents.txt" || { echo "the .deb holds no $picture" >&2; exit 1; }
done
[ -f "$work/root/usr/share/man/man1/laygps-mappa.1.gz" ] || { echo "the .deb holds no laygps-mappa.1.gz" >&2; exit 1; }
echo "== the packaged laygps-pos makes a receiver's log into the same GPS log as the built one"
[ -f "$work/root/usr/share/man/man1/laygps-pos.1.gz" ] || { echo "the .deb holds no laygps-pos.1.gz" >&2; exit 1; }
# The three programs need what the converter needs, nothing more.
depends=$(dpkg-deb -f "$deb" Depends | sed 's/ *([^)]*)//g' | tr ',' '\n' | tr -d ' ' | sort | tr '\n' ' ')
[ "$depends" = "libc6 libgcc-s1 libstdc++6 " ] || { echo "the .deb depends on: $depends" >&2; exit 1; }
for side in packaged built; do cp "$top/tests/pos/rover.nmea" "$work/$side/"; done
(cd "$work/packaged" && "$work/root/usr/bin/laygps-pos" rover.nmea >pos.txt)
(cd "$work/built" && "$build/laygps-pos" rover.nmea >pos.txt)
for f in rover.pos rover-pos.txt pos.txt; do cmp "$work/packaged/$f" "$work/built/$f"; done
echo "== the installed documents' commands, with the package's files where the package puts them"
# The README's and laygps-mappa(1)'s commands for a .deb user, as they stand there, from a home
# folder: /usr/share/doc/laygps stands for the extracted package's, and its programs come first on
# the PATH.
home="$work/home"
mkdir -p "$home"
for doc in "$work/root/usr/share/doc/laygps/README.md" "$top/doc/laygps-mappa.1.in"; do
  block=$(sed -n 's|^ *\$\{0,1\} *\(mkdir demo .*\)$|\1|p' "$doc")
  [ -n "$block" ] || { echo "$doc gives no commands to copy the demo" >&2; exit 1; }
  commands=$(awk '/mkdir demo && cp \/usr\/share\/doc\/laygps\/examples\/demo/ { on = 1 } on && /^ *\$? *$/ { exit }
                  on { sub(/^ *(\$ )?/, ""); print } on && /laygps-mappa survey survey/ { exit }' "$doc" | sed 's/\\e/\\/g')
  rm -rf "$home/demo"
  (cd "$home" && PATH="$work/root/usr/bin:$PATH" sh -c "$(printf '%s\n' "$commands" | sed "s|/usr/share/doc/laygps|$work/root/usr/share/doc/laygps|g")") \
    >"$work/doc.txt" 2>&1 || { echo "the commands of $doc failed:"; printf '%s\n' "$commands"; cat "$work/doc.txt"; exit 1; } >&2
  for f in survey.out survey.log survey.geojson survey.html; do
    [ -s "$home/demo/$f" ] || { echo "the commands of $doc made no $f" >&2; exit 1; }
  done
  cmp "$home/demo/survey.out" "$work/packaged/survey.out"
  echo "ran the $(printf '%s\n' "$commands" | wc -l) commands of $(basename "$doc")"
done
# From the receiver to the map, as the installed README gives it, in a copy of the installed demo.
readme="$work/root/usr/share/doc/laygps/README.md"
pos=$(sed -n 's|^ *\(laygps-pos --scarto .*survey\.nmea.*\)$|\1|p' "$readme")
map=$(sed -n 's|^ *\(laygps-mappa survey giro\)$|\1|p' "$readme")
grep -q '^ *laygps  *# answers: survey, survey, giro, 16.7, a GPS step of 1, 512$' "$readme" &&
  [ -n "$pos" ] && [ -n "$map" ] || { echo "the installed README no longer gives laygps-pos's three commands" >&2; exit 1; }
rm -rf "$home/giro"
mkdir -p "$home/giro"
cp "$work/root/usr/share/doc/laygps/examples/demo"/* "$home/giro/"
(cd "$home/giro" && PATH="$work/root/usr/bin:$PATH" sh -c "$pos && printf 'survey\\nsurvey\\ngiro\\n16.7\\n1\\n512\\n' | laygps && $map") \
  >"$work/doc.txt" 2>&1 || { echo "laygps-pos's commands of the installed README failed:"; cat "$work/doc.txt"; exit 1; } >&2
grep -q '^registro del ricevitore: 1491 posizioni da survey.nmea' "$work/doc.txt" ||
  { echo "the installed README's map was not checked against the receiver's log:"; cat "$work/doc.txt"; exit 1; } >&2
echo "ran laygps-pos's three commands of the installed README"
echo "package ok: $(wc -l <"$work/packaged/survey.out") lines in the output table"
