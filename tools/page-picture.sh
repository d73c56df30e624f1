#!/bin/sh
# Draws a page as headless Chromium shows it, into a PNG: page-picture.sh PAGE.html PICTURE.png
set -eu
page=$(realpath "$1")
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
command -v chromium >/dev/null 2>&1 || { echo "chromium is missing (apt-get install chromium)" >&2; exit 1; }
sandbox=""
[ "$(id -u)" = 0 ] && sandbox="--no-sandbox"  # Chromium does not start as root without it
chromium --headless $sandbox --disable-gpu --disable-quic --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync --user-data-dir="$profile" --hide-scrollbars \
  --window-size=1000,1400 --screenshot="$(realpath -m "$2")" "file://$page" >/dev/null 2>&1
echo "wrote $2"
