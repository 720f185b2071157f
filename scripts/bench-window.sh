#!/usr/bin/env bash
# Runs the window's benchmark (build/dev/bench/qn520-bench-window, a full load and send of
# 300 devices against the simulator paced at 2400 baud) three ways: offscreen, on a virtual
# X display, and on that display with the accessibility bridge on, as with a screen reader
# (an accessibility bus on a D-Bus session of its own, QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1).
# "reader" is "bridge" with a listener that asks for a screen reader's events and reads the
# name and role of each event's control (scripts/accessibility-listener.py): without one the
# bridge sends no events. Each takes some 2.5 minutes.
# Usage: scripts/bench-window.sh [offscreen|display|bridge|reader ...]
set -euo pipefail
cd "$(dirname "$0")/.."

# Inside the D-Bus session of "bridge": starts the accessibility bus as a desktop does (the
# bridge waits for it to appear and does not start it), runs the benchmark, and lists, while
# the benchmark runs, the applications that the accessibility registry knows: the window must
# be one of them. With --listener, scripts/accessibility-listener.py listens as a screen reader.
if [ "${1:-}" = --on-accessibility-bus ]; then
    shift
    listen=0
    if [ "${1:-}" = --listener ]; then
        listen=1
        shift
    fi
    /usr/libexec/at-spi-bus-launcher --launch-immediately &
    launcher=$!
    trap 'kill "$launcher" 2>/dev/null || true' EXIT
    for _ in $(seq 100); do
        if dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
            org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -q true; then
            break
        fi
        sleep 0.1
    done
    address=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus \
        org.a11y.Bus.GetAddress | tr -d ' ')
    echo "accessibility bus: $address"
    if [ "$listen" -eq 1 ]; then
        scripts/accessibility-listener.py &
        listener=$!
        trap 'kill "$listener" 2>/dev/null; sleep 1; kill "$launcher" 2>/dev/null || true' EXIT
        sleep 2
    fi
    (
        sleep 5
        children=$(gdbus call --address "$address" --dest org.a11y.atspi.Registry \
            --object-path /org/a11y/atspi/accessible/root \
            --method org.a11y.atspi.Accessible.GetChildren 2>&1 || true)
        echo "accessibility registry's applications: $children"
        for name in $(grep -o "':[0-9.]*'" <<<"$children" | tr -d "'"); do
            pid=$(gdbus call --address "$address" --dest org.freedesktop.DBus --object-path / \
                --method org.freedesktop.DBus.GetConnectionUnixProcessID "$name" |
                grep -o '[0-9]*,' | tr -d ,)
            echo "  $name: process $pid, $(cat "/proc/$pid/comm" 2>/dev/null)"
        done
    ) &
    "$@"
    exit
fi

scripts/deps.sh --bench
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)" --target qn520-bench-window qn520-sim >/dev/null

bench=build/dev/bench/qn520-bench-window
status=0
ways=("$@")
[ "${#ways[@]}" -gt 0 ] || ways=(offscreen display bridge)
for way in "${ways[@]}"; do
    echo "== $way =="
    case "$way" in
        offscreen) QT_QPA_PLATFORM=offscreen "$bench" || status=1 ;;
        display) xvfb-run -a env QT_QPA_PLATFORM=xcb QT_ACCESSIBILITY=0 "$bench" || status=1 ;;
        # The benchmark refuses to report when the bridge has not become active.
        bridge) xvfb-run -a dbus-run-session -- "$0" --on-accessibility-bus \
                    env QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
                    QT_ACCESSIBILITY=1 "$bench" || status=1 ;;
        reader) xvfb-run -a dbus-run-session -- "$0" --on-accessibility-bus --listener \
                    env QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
                    QT_ACCESSIBILITY=1 "$bench" || status=1 ;;
        *) echo "usage: $0 [offscreen|display|bridge|reader ...]" >&2; exit 2 ;;
    esac
done
exit "$status"
