#!/bin/sh
# Runs the Windows serial port test under Wine against a scripted controller on a
# pseudo-terminal: the peer links $WINEPREFIX/dosdevices/com5 to it, so the test opens it as
# \\.\COM5.
#
#   scripts/test-winserial.sh TEST.exe [QTEST ARGUMENTS...]
#
# The report is printed when the test has ended; more -o options may be given.
#
# WINEPREFIX (default build/wineprefix, made on first use) and QN520_QT_WINDOWS (default
# build/qt6-mingw64: the unpacked Windows Qt, whose bin/ holds the DLLs) may be set.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
test_exe=$(realpath "$1")
shift
export WINEPREFIX="${WINEPREFIX:-$here/build/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
qt="${QN520_QT_WINDOWS:-$here/build/qt6-mingw64}"
wine=/usr/lib/wine/wine64
[ -d "$WINEPREFIX/dosdevices" ] || "$wine" wineboot -i >/dev/null 2>&1
export WINEPATH="Z:$(echo "$qt/bin" | tr / '\\')"

work=$(mktemp -d)
python3 "$here/tests/windows/scripted_com_peer.py" --wineprefix "$WINEPREFIX" --com 5 \
    --port-file "$work/port" &
peer=$!
trap 'status=$?; kill $peer 2>/dev/null || true; wait $peer 2>/dev/null || true; rm -rf "$work"; exit $status' EXIT
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
[ -s "$work/port" ] || { echo "the scripted peer did not start" >&2; exit 1; }
# The test's report goes to a file: a console program's standard output does not always reach
# a pipe under Wine.
status=0
QN520_PEER_CONTROL=$(cat "$work/port") "$wine" "$test_exe" "$@" \
    -o "Z:$(echo "$work/result.txt" | tr / '\\'),txt" || status=$?
cat "$work/result.txt" 2>/dev/null || echo "the test wrote no report" >&2
exit $status
