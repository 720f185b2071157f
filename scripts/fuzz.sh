#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UBSan), replays the kept
# regression inputs and the seed corpus, then fuzzes each target for a bounded time.
# Usage: scripts/fuzz.sh [seconds per target]   (default 20; e.g. 600 for a longer run)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-20}"

scripts/deps.sh --test
CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQN520_GUI=OFF -DQN520_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "$(nproc)"

export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for target in $(ls fuzz/corpus); do
    bin="build-fuzz/fuzz/$target"
    work="build-fuzz/corpus/$target"
    mkdir -p "$work"
    inputs=("fuzz/corpus/$target")
    if [ -d "fuzz/regressions/$target" ]; then
        inputs+=("fuzz/regressions/$target")
    fi
    echo "== $target: replay ${inputs[*]}"
    "$bin" -runs=0 "${inputs[@]}" 2>&1 | tail -n 1
    echo "== $target: fuzz for ${seconds}s"
    "$bin" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="build-fuzz/$target-" \
        "$work" "fuzz/corpus/$target" 2>&1 | grep -E '^(Done|stat::number_of_executed_units|==[0-9]+==ERROR|SUMMARY)' || true
    # A crash makes libFuzzer exit non-zero and leave an artifact; fail the run then.
    if ls "build-fuzz/$target-"* >/dev/null 2>&1; then
        echo "$target found a failing input: $(ls build-fuzz/$target-*)" >&2
        exit 1
    fi
done
