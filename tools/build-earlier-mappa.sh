#!/bin/sh
# Builds laygps-mappa (or another of the programs) as it stood at a commit, for the benchmark to
# run beside this one: build-earlier-mappa.sh COMMIT FOLDER [TARGET]   (the program is then
# FOLDER/TARGET, laygps-mappa by default)
set -eu
commit=$1
folder=$2
target=${3:-laygps-mappa}
top=$(cd "$(dirname "$0")/.." && pwd)
if [ -x "$folder/$target" ]; then exit 0; fi
command -v git >/dev/null 2>&1 && git -C "$top" rev-parse --verify -q "$commit^{commit}" >/dev/null || {
  echo "build-earlier-mappa: no commit $commit here (a git checkout is needed)" >&2
  exit 1
}
rm -rf "$folder.src"
mkdir -p "$folder.src" "$folder"
git -C "$top" archive "$commit" | tar -x -C "$folder.src"
cmake -S "$folder.src" -B "$folder" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$folder" -j "$(nproc 2>/dev/null || echo 2)" --target "$target" >/dev/null
