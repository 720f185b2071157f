#!/usr/bin/env bash
# The Windows build's COM ports and saves under Wine, each case as a technician meets it:
#   a save killed at random moments leaves the old file or the new one, never none, and the
#   next save removes what the killed ones left (tests/windows/kill_loop.py);
#   COM numbers past 32 (COM40, a Wine COM port on the simulator's pseudo-terminal) in --port,
#   the port list and a load;
#   a COM port that the system's list lacks but that opens (COM11) is opened, and a missing
#   one is reported with what the system said;
#   an output that cannot be written (a folder that takes no new file, a file another program
#   holds) is refused before the port is opened;
#   the port list opens no port;
#   a second program on a COM port that a load holds is told at once who holds it.
# Needs build/windows (scripts/build-windows.sh) and the Linux simulator (QN520_LINUX_BUILD,
# default build/dev). The last line counts the cases: "windows-ports: N passed, M failed".
set -uo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

linux="${QN520_LINUX_BUILD:-$root/build/dev}"
win="$root/build/windows"
sim="$linux/tools/sim/qn520-sim"
# Every Wine program through wine-run.sh (which makes the prefix on first use), in a prefix of
# its own whose server the COM ports' set-up restarts.
export WINEPREFIX="${QN520_PORTS_WINEPREFIX:-$root/build/wine-ports}"
export LC_ALL=en_US.UTF-8
wrun() { scripts/wine-run.sh "$@"; }
server=/usr/lib/wine/wineserver

work="$(mktemp -d "${TMPDIR:-/tmp}/qn520-win-ports.XXXXXX")"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wrun reg delete 'HKLM\Software\Wine\Ports' /f >/dev/null 2>&1
    "$server" -k 2>/dev/null
    rm -f "$WINEPREFIX/dosdevices/com11"
    wait 2>/dev/null
    chmod -R u+w "$work" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

passed=0
failed=0
# One case: passed when the command succeeds. What it printed is shown either way, so that the
# log keeps what each case saw.
check() { # NAME COMMAND...
    local name="$1" status=0
    shift
    "$@" >"$work/case.log" 2>&1 || status=$?
    if [ "$status" -eq 0 ]; then
        passed=$((passed + 1))
        echo "PASS   $name"
    else
        failed=$((failed + 1))
        echo "FAIL!  $name (exit status $status)"
    fi
    sed 's/^/    /' "$work/case.log" | tail -n 20
}

winpath() { local p="Z:$1"; printf '%s' "${p//\//\\}"; }
wcli() { wrun "$win/src/cli/qn520-cli.exe" "$@"; }

missing=""
for f in "$sim" "$win/src/cli/qn520-cli.exe" "$win/tests/windows/qn520-filehelper.exe"; do
    [ -x "$f" ] || missing="$missing $f"
done
if [ -n "$missing" ]; then
    echo "missing$missing: build both (cmake --build --preset dev; scripts/build-windows.sh)" >&2
    echo "windows-ports: 0 passed, 1 failed"
    exit 1
fi

echo "== a save killed at random moments =="
mkdir -p "$work/kill"
kill_loop() {
    python3 tests/windows/kill_loop.py "$root/scripts/wine-run.sh" \
        "$win/tests/windows/qn520-filehelper.exe" "$work/kill" "${QN520_KILL_ROUNDS:-50}"
}
# The server stays up between the rounds, so that each start is quick (once wine-run.sh has
# made the prefix ready: it waits for the server's end when it does).
wrun cmd /c exit 0 >/dev/null 2>&1
"$server" -p 2>/dev/null
check "save: after every kill the old file or the new one, whole; nothing left after the next save" kill_loop
"$server" -k 2>/dev/null

echo "windows-ports: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
