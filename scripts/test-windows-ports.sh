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
    chattr -i "$work/closed" 2>/dev/null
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

# Starts the Linux simulator on a new pseudo-terminal, reached through the link LINK.
start_sim() { # LINK [OPTIONS...]
    local link="$1"
    shift
    "$sim" --link "$link" "$@" >/dev/null 2>"$link.log" &
    pids+=($!)
    for _ in $(seq 300); do [ -e "$link" ] && return 0; sleep 0.1; done
    echo "no simulator came up: $(cat "$link.log")" >&2
    return 1
}

echo "== COM40 in the system's list, COM11 only as a device =="
# Wine makes COM40 (its link and its entry in the system's list of serial ports) from its
# Ports key when its server starts. COM11 is a link made by hand once the server runs: it
# opens as \\.\COM11, but the system's list lacks it, as with drivers that do not register
# their ports there.
com40="$work/com40-line"
com11="$work/com11-line"
start_sim "$com40" --paced
start_sim "$com11"
wrun reg add 'HKLM\Software\Wine\Ports' /v COM40 /d "$com40" /f >/dev/null 2>&1
"$server" -k 2>/dev/null
sleep 1
wrun cmd /c exit 0 >/dev/null 2>&1
"$server" -p 2>/dev/null
ln -sfn "$com11" "$WINEPREFIX/dosdevices/com11"

# Whether a command opens a pseudo-terminal, or waiting for one to be opened.
opens_device() { python3 tests/windows/device_opens.py "$@"; }
ports_list_has_com40() {
    local out status=0
    out="$(opens_device "$com40" "$root/scripts/wine-run.sh" "$win/src/cli/qn520-cli.exe" ports)" ||
        status=$?
    echo "$out"
    [ "$status" -eq 1 ] || { echo "the port list opened COM40 (or could not watch it)"; return 1; }
    grep -q '^COM40 ' <<<"$out" && ! grep -q '^COM11 ' <<<"$out"
}
check "ports: COM40 listed, and no port opened to list it" ports_list_has_com40
loads() { # PORT FILE
    wcli load --port "$1" -o "$(winpath "$2")" && grep -q $'^\[General\]\r$' "$2"
}
check "COM40: load" loads COM40 "$work/com40.ini"
check "COM11 (not in the system's list): load" loads COM11 "$work/com11.ini"
missing_port() {
    local out status=0
    out="$(wcli load --port 12 -o "$(winpath "$work/com12.ini")" 2>&1)" || status=$?
    echo "$out"
    [ "$status" -eq 3 ] && grep -q 'Cannot open serial port: Error 2 ' <<<"$out" &&
        grep -q 'COM12 does not exist' <<<"$out" && [ ! -e "$work/com12.ini" ]
}
check "COM12 (nothing there): the system's answer to the open" missing_port

echo "== outputs refused before the port is opened =="
# COM12 stands for nothing: a check made after the open would end with the port's failure
# (status 3), one made before it with the file's (status 4).
mkdir -p "$work/closed"
chattr +i "$work/closed" 2>/dev/null || chmod 555 "$work/closed"
refused() { # FILE TEXT [OPTIONS...]
    local file="$1" text="$2" out status=0
    shift 2
    out="$(wcli load --port 12 -o "$(winpath "$file")" "$@" 2>&1)" || status=$?
    echo "$out"
    [ "$status" -eq 4 ] && grep -q "$text" <<<"$out"
}
check "a folder that takes no new file" refused "$work/closed/site.ini" "the folder may not be written"
chattr -i "$work/closed" 2>/dev/null
cp "$work/com40.ini" "$work/held.ini"
wrun "$win/tests/windows/qn520-filehelper.exe" hold "$(winpath "$work/held.ini")" >"$work/hold.out" &
pids+=($!)
for _ in $(seq 100); do grep -q holding "$work/hold.out" 2>/dev/null && break; sleep 0.1; done
check "a file another program holds" refused "$work/held.ini" "another program has it open" --force
kill "${pids[-1]}" 2>/dev/null

echo "== two programs on one COM port =="
# The first load holds COM40 (the simulator paced at 2400 baud: some seconds); a second load
# and the port list are told who holds it, and the first load ends as if alone.
rm -f "$work/first.ini"
opens_device "$com40" >"$work/watch.out" &
watcher=$!
for _ in $(seq 100); do grep -q watching "$work/watch.out" 2>/dev/null && break; sleep 0.05; done
wcli load --port COM40 -o "$(winpath "$work/first.ini")" >"$work/first.out" 2>&1 &
first=$!
wait "$watcher"
second_told() {
    local out status=0
    out="$(timeout 60 "$root/scripts/wine-run.sh" "$win/src/cli/qn520-cli.exe" load --port COM40 \
        -o "$(winpath "$work/second.ini")" 2>&1)" || status=$?
    echo "$out"
    [ "$status" -eq 3 ] && grep -q 'COM40 is in use by qn520-cli.exe (process [0-9]*)' <<<"$out" &&
        [ ! -e "$work/second.ini" ]
}
check "a second load on COM40 is told at once who holds it" second_told
held_in_list() {
    local out
    out="$(wcli ports)"
    echo "$out"
    grep -q '^COM40 .*qn520-cli.exe (process [0-9]*)' <<<"$out"
}
check "the port list names the holder of COM40" held_in_list
first_whole() {
    wait "$first" && cat "$work/first.out" && cmp "$work/first.ini" "$work/com40.ini"
}
check "the first load ends whole, as one alone does" first_whole

echo "windows-ports: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
