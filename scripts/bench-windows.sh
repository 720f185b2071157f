#!/usr/bin/env bash
# Side by side in one run, against one simulator paced at 2400 baud with a full site of 300
# devices: a load by the Linux build's qn520-cli through the simulator's pseudo-terminal, and a
# load by the Windows build's qn520-cli.exe under Wine through COM5 (Wine's port on the same
# pseudo-terminal). Prints both times and their ratio; not a test. Needs build/dev and
# build/windows. Usage: scripts/bench-windows.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
rounds="${1:-1}"
wine=/usr/lib/wine/wine64
export WINEPREFIX="$root/build/wine-e2e" WINEDEBUG=-all LC_ALL=en_US.UTF-8
work="$(mktemp -d "${TMPDIR:-/tmp}/qn520-bench-win.XXXXXX")"
sim_pid=""
trap '[ -n "$sim_pid" ] && kill "$sim_pid"; rm -rf "$work"' EXIT

# The full site as the tool saves it: the sample site's general data and zones, 300 devices.
sed -n '1,/^\[Device 1\]/p' <(build/dev/tools/sim/qn520-sim --once >"$work/s.out" 2>/dev/null &
    sleep 0.3
    build/dev/src/cli/qn520-cli load --port "$(sed -n 's/.*listening on //p' "$work/s.out")" \
        -o "$work/sample.ini" >/dev/null 2>&1
    cat "$work/sample.ini") | sed '$d' >"$work/full.ini"
for i in $(seq 1 300); do
    printf '[Device %d]\r\nIndex=%d\r\nDevice ID=%d\r\nDevice Output=1\r\nDevice Type=76\r\nDome ID=%d\r\nZone Data=%d\r\nCapcode=%07d\r\nText=Room %d Bed A\r\n' \
        "$i" "$i" $((65536 + i)) $((1 + i % 255)) $((1 << (i % 8))) $((1000000 + i)) "$i"
done >>"$work/full.ini"

build/dev/tools/sim/qn520-sim --paced --config "$work/full.ini" >"$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!
sleep 0.5
pty="$(sed -n 's/.*listening on //p' "$work/sim.out")"
"$wine" reg add 'HKLM\Software\Wine\Ports' /v COM5 /d "$pty" /f >/dev/null 2>&1
/usr/lib/wine/wineserver -k 2>/dev/null || true
sleep 1
scripts/wine-run.sh cmd /c exit >/dev/null 2>&1 || true # the prefix's server up before timing

# The wall time of a command; a command that fails stops the run with what it said.
seconds() {
    local t0 t1
    t0=$(date +%s.%N)
    if ! "$@" >"$work/run.log" 2>&1; then
        echo "failed: $*" >&2
        cat "$work/run.log" >&2
        exit 1
    fi
    t1=$(date +%s.%N)
    echo "$t1 - $t0" | bc
}
for r in $(seq 1 "$rounds"); do
    linux=$(seconds build/dev/src/cli/qn520-cli load --port "$pty" -o "$work/linux.ini" --force)
    windows=$(seconds scripts/wine-run.sh build/windows/src/cli/qn520-cli.exe load --port COM5 \
        -o "Z:${work//\//\\}\\windows.ini" --force)
    same=same
    if ! cmp -s "$work/linux.ini" "$work/windows.ini"; then
        same="DIFFERENT (kept as build/bench-windows-linux.ini and -windows.ini)"
        cp "$work/linux.ini" build/bench-windows-linux.ini
        cp "$work/windows.ini" build/bench-windows-windows.ini
    fi
    devices=$(grep -c '^\[Device' "$work/linux.ini")
    printf 'round %d: %d devices, Linux %.2f s, Windows under Wine %.2f s, ratio %.3f, files %s\n' \
        "$r" "$devices" "$linux" "$windows" "$(echo "$windows / $linux" | bc -l)" "$same"
done
"$wine" reg delete 'HKLM\Software\Wine\Ports' /v COM5 /f >/dev/null 2>&1 || true
