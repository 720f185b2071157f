#!/usr/bin/env bash
# Installs what is missing, builds the tool, qn520-cli and the controller simulator (preset
# "dev", in build/dev), starts the simulator with its sample site on a pseudo-terminal (paced
# at the real 2400 baud) and starts the tool with COM1 standing for it, so "Load from QN520"
# works on the first click. Extra arguments go to the tool, e.g. --port 2=/dev/ttyUSB0.
set -euo pipefail
cd "$(dirname "$0")/.."

# The tool is a window: without a desktop session Qt ends it with "could not connect to
# display", after the build. Say so before anything is installed or built. A platform named
# in QT_QPA_PLATFORM (offscreen, vnc) needs no display.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "run.sh starts the tool's window, which needs a desktop session: neither DISPLAY nor" >&2
    echo "WAYLAND_DISPLAY is set. Run it in a terminal of the desktop (or through ssh -X)." >&2
    echo "scripts/test.sh and qn520-cli need no display." >&2
    exit 1
fi

scripts/deps.sh --run
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)" --target qn520 qn520-cli qn520-sim

line="$(mktemp -u "${TMPDIR:-/tmp}/qn520-sim.XXXXXX")"
build/dev/tools/sim/qn520-sim --paced --link "$line" &
sim=$!
trap 'kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
    [ -e "$line" ] && break
    sleep 0.1
done
if [ ! -e "$line" ]; then
    echo "The controller simulator did not start." >&2
    exit 1
fi
build/dev/src/app/qn520 --port "1=$line" "$@"
