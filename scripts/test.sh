#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the full build with the window
# tests (offscreen), then an AddressSanitizer + UndefinedBehaviorSanitizer build of the tests
# that need no display.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh --test

export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

echo "== build and test =="
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== sanitizer build and test (no display) =="
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQN520_GUI=OFF -DQN520_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== fuzz targets: regression inputs, then a short bounded run each =="
scripts/fuzz.sh "${QN520_FUZZ_SECONDS:-20}"
