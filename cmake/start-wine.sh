#!/bin/sh
# Starts Wine for running the Windows build's tests: makes its prefix (the
# first start takes a minute, longer than a test's discovery may), and keeps
# its server and background services running for a quarter of an hour after
# the last program. Started here with every stream on /dev/null, they cannot
# inherit, and hold open, the output pipes of the build or of ctest, which
# would wait for them to close.
prefix=${WINEPREFIX:-$HOME/.wine}
mkdir -p "$prefix"
exec </dev/null >/dev/null 2>&1
# Fails harmlessly when a server is running already.
wineserver -p900
WINEDEBUG=-all wine cmd /c exit
exit 0
