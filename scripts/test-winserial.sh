#!/bin/sh
# Runs a test of the Windows serial ports under Wine against a scripted controller on a
# pseudo-terminal (tests/windows/scripted_com_peer.py), which Wine lists and opens as COM5:
#
#   scripts/test-winserial.sh TEST.exe [QTEST ARGUMENTS...]
#
# The pseudo-terminal is entered in Wine's Ports key and Wine started afresh, so that COM5 is
# in the system's list of serial ports (SERIALCOMM) and \\.\COM5 opens it. This takes a Wine
# prefix of its own, build/wine-com (or QN520_COM_WINEPREFIX), made on first use; one such test
# runs at a time in it. The test's report is printed when it has ended.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
test_exe=$(realpath "$1")
shift
export WINEPREFIX="${QN520_COM_WINEPREFIX:-$here/build/wine-com}"
run="$here/scripts/wine-run.sh"

work=$(mktemp -d)
python3 "$here/tests/windows/scripted_com_peer.py" --port-file "$work/peer" &
peer=$!
trap 'status=$?; kill $peer 2>/dev/null || true; wait $peer 2>/dev/null || true
      rm -f "$WINEPREFIX/dosdevices/com5"; rm -rf "$work"; exit $status' EXIT
for _ in $(seq 100); do [ -s "$work/peer" ] && break; sleep 0.1; done
[ -s "$work/peer" ] || { echo "the scripted peer did not start" >&2; exit 1; }
control=$(sed -n 1p "$work/peer")
slave=$(sed -n 2p "$work/peer")

"$run" reg add 'HKLM\Software\Wine\Ports' /v COM5 /d "$slave" /f >/dev/null 2>&1
# The heap fills what is freed and checks the ends of blocks (FLG_HEAP_ENABLE_FREE_CHECK and
# TAIL_CHECK for the test program), so that memory used after it was freed faults at once
# instead of only when the heap happens to have reused it.
"$run" reg add "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\$(basename "$test_exe")" \
    /v GlobalFlag /t REG_DWORD /d 0x30 /f >/dev/null 2>&1
/usr/lib/wine/wineserver -k 2>/dev/null || true
ln -sfn "$slave" "$WINEPREFIX/dosdevices/com5"

# The report goes to a file: a console program's standard output does not always reach a pipe
# under Wine.
status=0
QN520_PEER_CONTROL=$control "$run" "$test_exe" "$@" \
    -o "Z:$(echo "$work/result.txt" | tr / '\\'),txt" || status=$?
cat "$work/result.txt" 2>/dev/null || echo "the test wrote no report" >&2
exit $status
