#!/usr/bin/env bash
# Benchmarks of the Windows build under Wine; prints figures, not a test. Needs build/dev (or
# QN520_LINUX_BUILD) and
# build/windows (and for `size`, the packages of scripts/package-windows.sh).
# Usage: scripts/bench-windows.sh [load [ROUNDS] | start [RUNS] | size]  (default: load 1)
#   load   side by side in one run, against one simulator paced at 2400 baud with a full site
#          of 300 devices: a load by the Linux build's qn520-cli through the simulator's
#          pseudo-terminal, and a load by the Windows build's qn520-cli.exe under Wine through
#          COM5 (Wine's port on the same pseudo-terminal). One round of both first warms the
#          page cache and Wine's libraries and is not counted (printed as "warm-up"); then
#          ROUNDS measured rounds, each with both times and their ratio.
#   start  the window (build/windows/bench/windows/qn520-bench-winstart.exe, the window as
#          qn520.exe starts it) from the command to its first paint, RUNS times cold (Wine's
#          server ended before each, so that it and the program's libraries start afresh) and
#          RUNS times warm (the server left running after a first start); on a virtual display.
#   size   the installed folder (the staged one) stripped, against the same files as built;
#          the installer and the zip.
# The machine's load average is printed with the figures.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
mode=load
case "${1:-}" in
    load | start | size) mode="$1"; shift ;;
esac
count="${1:-1}"
wine=/usr/lib/wine/wine64
# The Linux build of the simulator and qn520-cli (build/ci serves as well).
lbuild="${QN520_LINUX_BUILD:-build/dev}"
export WINEPREFIX="$root/build/wine-e2e" WINEDEBUG=-all LC_ALL=en_US.UTF-8
work="$(mktemp -d "${TMPDIR:-/tmp}/qn520-bench-win.XXXXXX")"
sim_pid=""
trap '[ -n "$sim_pid" ] && kill "$sim_pid"; rm -rf "$work"' EXIT
load_average() { echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"; }

size_mode() {
    local version stage build qt stripped unstripped f name
    load_average
    version="$(sed -n 's/^project(qn520 VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
    stage="build/windows-package/qn520-$version"
    build=build/windows
    qt="${QN520_WINDOWS_ROOT:-build/qt6-mingw64}"
    [ -d "$stage" ] || { echo "no $stage: run scripts/package-windows.sh" >&2; exit 1; }
    stripped=$(du -sb "$stage" | cut -f1)
    # The same folder with each program and library as it was built.
    unstripped=$stripped
    while read -r f; do
        name="$(basename "$f")"
        case "$name" in
            qn520.exe) orig="$build/src/app/$name" ;;
            qn520-cli.exe) orig="$build/src/cli/$name" ;;
            qn520-sim.exe) orig="$build/tools/sim/$name" ;;
            *) orig="$(find "$qt/bin" "$qt/plugins" -name "$name" -print -quit)" ;;
        esac
        unstripped=$((unstripped - $(stat -c %s "$f") + $(stat -c %s "$orig")))
    done < <(find "$stage" -iname '*.exe' -o -iname '*.dll')
    printf 'installed folder: %.1f MB stripped, %.1f MB as built\n' \
        "$(echo "$stripped / 1000000" | bc -l)" "$(echo "$unstripped / 1000000" | bc -l)"
    printf 'libstdc++-6.dll: %.2f MB stripped, %.2f MB as built\n' \
        "$(echo "$(stat -c %s "$stage/libstdc++-6.dll") / 1000000" | bc -l)" \
        "$(echo "$(stat -c %s "$qt/bin/libstdc++-6.dll") / 1000000" | bc -l)"
    printf 'installer %.1f MB, zip %.1f MB\n' \
        "$(echo "$(stat -c %s "build/qn520-setup-$version.exe") / 1000000" | bc -l)" \
        "$(echo "$(stat -c %s "build/qn520-$version-windows-x64.zip") / 1000000" | bc -l)"
}

start_mode() {
    local program=build/windows/bench/windows/qn520-bench-winstart.exe t0 line at inside kind
    [ -x "$program" ] || { echo "no $program: run scripts/build-windows.sh" >&2; exit 1; }
    # A virtual display of its own where none is given.
    if [ -z "${DISPLAY:-}" ]; then
        rm -rf "$work"
        exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" start "$count"
    fi
    load_average
    one() { # prints the milliseconds from the command to the first paint, and inside
        t0=$(date +%s%3N)
        line="$(scripts/wine-run.sh "$program" | tr -d '\r' | grep '^first paint at')"
        at=$(sed -E 's/^first paint at ([0-9]+) ms.*/\1/' <<<"$line")
        inside=$(sed -E 's/.*; ([0-9]+) ms after.*/\1/' <<<"$line")
        echo "$((at - t0)) $inside"
    }
    for kind in cold warm; do
        [ "$kind" = warm ] && one >/dev/null # the server up and the libraries read once
        for r in $(seq 1 "$count"); do
            if [ "$kind" = cold ]; then
                /usr/lib/wine/wineserver -k 2>/dev/null || true
                /usr/lib/wine/wineserver -w 2>/dev/null || true
            fi
            read -r total inside < <(one)
            echo "$kind $r: first paint $total ms after the command ($inside ms after the process was created)"
        done
    done
    # Wine's server and its programs end before the display does.
    /usr/lib/wine/wineserver -k 2>/dev/null || true
    /usr/lib/wine/wineserver -w 2>/dev/null || true
}

load_mode() {
    load_average
    # The full site as the tool saves it: the sample site's general data and zones, 300 devices.
    sed -n '1,/^\[Device 1\]/p' <("$lbuild/tools/sim/qn520-sim" --once >"$work/s.out" 2>/dev/null &
        sleep 0.3
        "$lbuild/src/cli/qn520-cli" load --port "$(sed -n 's/.*listening on //p' "$work/s.out")" \
            -o "$work/sample.ini" >/dev/null 2>&1
        cat "$work/sample.ini") | sed '$d' >"$work/full.ini"
    for i in $(seq 1 300); do
        printf '[Device %d]\r\nIndex=%d\r\nDevice ID=%d\r\nDevice Output=1\r\nDevice Type=76\r\nDome ID=%d\r\nZone Data=%d\r\nCapcode=%07d\r\nText=Room %d Bed A\r\n' \
            "$i" "$i" $((65536 + i)) $((1 + i % 255)) $((1 << (i % 8))) $((1000000 + i)) "$i"
    done >>"$work/full.ini"

    "$lbuild/tools/sim/qn520-sim" --paced --config "$work/full.ini" >"$work/sim.out" 2>"$work/sim.err" &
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
    for r in $(seq 0 "$count"); do
        linux=$(seconds "$lbuild/src/cli/qn520-cli" load --port "$pty" -o "$work/linux.ini" --force)
        windows=$(seconds scripts/wine-run.sh build/windows/src/cli/qn520-cli.exe load --port COM5 \
            -o "Z:${work//\//\\}\\windows.ini" --force)
        same=same
        if ! cmp -s "$work/linux.ini" "$work/windows.ini"; then
            same="DIFFERENT (kept as build/bench-windows-linux.ini and -windows.ini)"
            cp "$work/linux.ini" build/bench-windows-linux.ini
            cp "$work/windows.ini" build/bench-windows-windows.ini
        fi
        devices=$(grep -c '^\[Device' "$work/linux.ini")
        name="round $r"
        [ "$r" -eq 0 ] && name="warm-up (not counted)"
        printf '%s: %d devices, Linux %.2f s, Windows under Wine %.2f s, ratio %.3f, files %s; load average %s\n' \
            "$name" "$devices" "$linux" "$windows" "$(echo "$windows / $linux" | bc -l)" "$same" \
            "$(cut -d' ' -f1-3 /proc/loadavg)"
    done
    "$wine" reg delete 'HKLM\Software\Wine\Ports' /v COM5 /f >/dev/null 2>&1 || true
}

"${mode}_mode"
