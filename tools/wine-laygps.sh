#!/bin/sh
# Starts the Windows converter under Wine in place of the Linux one: the end-to-end tests run it
# through this script (LAYGPS_CONVERTER=tools/wine-laygps.sh, LAYGPS_EXE=the executable).
#
# Wine's loader fails about one start in 2,000 before the program runs: it cannot map the shared
# user data (c0000018), the status is 1, and nothing is read or written. Such a run, and no other,
# is started again. Wine's channel that reports it is turned on, and the error stream is held in a
# file until the run ends, so that the loader's message can be told apart; the converter writes to
# that stream only as it ends, so the order of its texts is kept. The locale is UTF-8, so that Wine
# passes file names with accents as they stand (tools/wine-session.sh says why).
exe=${LAYGPS_EXE:?LAYGPS_EXE names laygps.exe}
err=$(mktemp) || exit 125
trap 'rm -f "$err"' EXIT
for attempt in 1 2 3; do
  LC_ALL=C.UTF-8 WINEDEBUG=-all,err+virtual wine "$exe" "$@" 2>"$err"
  status=$?
  [ "$status" = 1 ] && grep -aq 'failed to map the shared user data' "$err" || break
done
cat "$err" >&2
exit "$status"
