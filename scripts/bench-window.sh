#!/usr/bin/env bash
# Runs the window's benchmark (build/dev/bench/qn520-bench-window, a full load and send of
# 300 devices against the simulator paced at 2400 baud) three ways: offscreen, on a virtual
# X display, and on that display with the accessibility bridge on, as with a screen reader
# (an accessibility bus on a D-Bus session of its own, QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1).
# Each takes some 2.5 minutes. Usage: scripts/bench-window.sh [offscreen|display|bridge ...]
set -euo pipefail
cd "$(dirname "$0")/.."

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
        # The session bus starts the accessibility bus (at-spi-bus-launcher) when the
        # bridge asks for it.
        bridge) xvfb-run -a dbus-run-session -- \
                    env QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$bench" ||
                    status=1 ;;
        *) echo "usage: $0 [offscreen|display|bridge ...]" >&2; exit 2 ;;
    esac
done
exit "$status"
