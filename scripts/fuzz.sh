#!/usr/bin/env bash
# Builds the fuzz targets (preset "fuzz", in build/fuzz: clang, libFuzzer, AddressSanitizer,
# UBSan), then for each target replays its seed corpus with the inputs kept from earlier
# findings and fuzzes it for a bounded time. Each replay and each run is one case; the last
# line is "fuzz: N passed, M failed", and the exit status is non-zero when one failed.
# Usage: scripts/fuzz.sh [seconds per target]   (default 20; e.g. 600 for a longer run)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-20}"

scripts/deps.sh --test
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

out=build/fuzz
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
passed=0
failed=0

# Counts one case: passed when the fuzzer exited cleanly and left no new failing input.
# Arguments: the case's name, its log, the fuzzer's exit status, the artifact folder and a
# file made just before the fuzzer started.
judge() {
    local name="$1" log="$2" status="$3" artifacts="$4" since="$5" found
    found="$(find "$artifacts" -type f -newer "$since")"
    if [ "$status" -eq 0 ] && [ -z "$found" ]; then
        passed=$((passed + 1))
        return
    fi
    failed=$((failed + 1))
    tail -n 40 "$log" >&2
    echo "$name failed (exit status $status); log: $log" >&2
    if [ -n "$found" ]; then
        echo "failing input: $found" >&2
    fi
}

for dir in fuzz/corpus/*/; do
    target="$(basename "$dir")"
    bin="$out/fuzz/$target"
    work="$out/corpus/$target"
    artifacts="$out/artifacts/$target"
    mkdir -p "$work" "$artifacts"
    inputs=("fuzz/corpus/$target")
    if [ -d "fuzz/regressions/$target" ]; then
        inputs+=("fuzz/regressions/$target")
    fi

    echo "== $target: replay ${inputs[*]}"
    log="$out/$target-replay.log"
    touch "$out/.started"
    status=0
    "$bin" -runs=0 -artifact_prefix="$artifacts/" "${inputs[@]}" >"$log" 2>&1 || status=$?
    tail -n 1 "$log"
    judge "$target replay" "$log" "$status" "$artifacts" "$out/.started"

    echo "== $target: fuzz for ${seconds}s"
    log="$out/$target-run.log"
    touch "$out/.started"
    status=0
    "$bin" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$artifacts/" \
        "$work" "fuzz/corpus/$target" >"$log" 2>&1 || status=$?
    grep -E '^(Done|stat::number_of_executed_units)' "$log" || true
    judge "$target fuzz run" "$log" "$status" "$artifacts" "$out/.started"
done

echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
