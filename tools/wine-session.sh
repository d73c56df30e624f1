# Sourced by the scripts that run laygps.exe under Wine: wine_start WINDOWS_BUILD gives Wine a
# prefix of its own in the build folder, one persistent wineserver and Wine's own services started
# with their streams closed (started by a test's run instead, they would hold its pipes open and
# the test would wait for ever); wine_stop ends them all. A warm run then takes a fraction of a
# second.
#
# Wine takes its Unix code page from the locale: with none set (a fresh system, env -i) it is ASCII,
# the high bit of every file name is stripped, and profilo_è.lay is looked for as profilo_C(.lay.
# C.UTF-8 is on every Debian system.
quiet() { "$@" >/dev/null 2>&1 </dev/null; }

wine_start() {
  export WINEPREFIX="$1/wineprefix" WINEDEBUG=-all LC_ALL=C.UTF-8
  quiet wineserver -k || true
  [ -f "$WINEPREFIX/system.reg" ] || quiet wineboot -i  # the first start creates the prefix
  quiet wineserver -w || true
  quiet wineserver -p
  trap wine_stop EXIT
  quiet wine cmd.exe /c exit
}

wine_stop() {
  quiet wineserver -k || true
  quiet wineserver -w || true
}
