#!/bin/sh
# Starts the Windows converter under Wine in place of the Linux one: the end-to-end tests run it
# through this script (LAYGPS_CONVERTER=tools/wine-laygps.sh, LAYGPS_EXE=the executable).
exec wine "${LAYGPS_EXE:?LAYGPS_EXE names laygps.exe}" "$@"
