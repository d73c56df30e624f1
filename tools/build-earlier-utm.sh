#!/bin/sh
# Builds tools/bench_utm.cpp of this tree against the UTM projection as it stood at a commit, for
# bench_pos to time beside this tree's: build-earlier-utm.sh COMMIT FOLDER (the program is then
# FOLDER/bench_utm). The commit's projection files only, compiled as the release build compiles
# (-O2, link-time optimisation, no contraction); the quad-precision projection of the commits
# before the plain-double one needs GCC's libquadmath.
set -eu
commit=$1
folder=$2
top=$(cd "$(dirname "$0")/.." && pwd)
if [ -x "$folder/bench_utm" ]; then exit 0; fi
command -v git >/dev/null 2>&1 && git -C "$top" rev-parse --verify -q "$commit^{commit}" >/dev/null || {
  echo "build-earlier-utm: no commit $commit here (a git checkout is needed)" >&2
  exit 1
}
src="$folder/utm-src"
rm -rf "$src"
mkdir -p "$src/gnss"
# The projection's sources at the commit: every src/gnss/utm* file, whatever they are.
files=$(git -C "$top" ls-tree --name-only "$commit" src/gnss/ | grep '^src/gnss/utm')
sources=""
for f in $files; do
  git -C "$top" show "$commit:$f" >"$src/gnss/$(basename "$f")"
  case $f in *.cpp) sources="$sources $src/gnss/$(basename "$f")" ;; esac
done
libs=""
if grep -q quadmath $sources; then libs="-lquadmath"; fi
flags="-std=c++20 -O2 -g -DNDEBUG -flto=auto -Wall -Wextra -ffp-contract=off"
# shellcheck disable=SC2086
${CXX:-c++} $flags -I"$src" -I"$top/tools" "$top/tools/bench_utm.cpp" $sources -o "$folder/bench_utm" $libs
