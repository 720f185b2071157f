#!/usr/bin/env bash
# A long fuzzing campaign, separate from the test script: fuzzes each target (all, or the ones
# named) for the given time, keeps what it finds, and then minimises the target's corpus in
# fuzz/corpus/ with what the run discovered, so the next run starts from there.
# Usage: scripts/fuzz-campaign.sh SECONDS [TARGET ...]
# A summary line per target (seconds, executions, findings) goes to build/fuzz/campaign.log.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:?usage: scripts/fuzz-campaign.sh SECONDS [TARGET ...]}"
shift
targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then
    for dir in fuzz/corpus/*/; do
        targets+=("$(basename "$dir")")
    done
fi

scripts/deps.sh --test
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

out=build/fuzz
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for target in "${targets[@]}"; do
    bin="$out/fuzz/$target"
    work="$out/campaign/$target"
    artifacts="$out/campaign-artifacts/$target"
    log="$out/campaign-$target.log"
    mkdir -p "$work" "$artifacts"
    inputs=("$work" "fuzz/corpus/$target")
    [ -d "fuzz/regressions/$target" ] && inputs+=("fuzz/regressions/$target")
    echo "== $target: fuzzing for ${seconds}s"
    start=$(date +%s)
    # -fork keeps fuzzing after a finding, so one crash does not end an hour's run.
    "$bin" -fork=1 -ignore_crashes=1 -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$artifacts/" "${inputs[@]}" >"$log" 2>&1 || true
    elapsed=$(($(date +%s) - start))
    total="$(grep -oE '^#[0-9]+' "$log" | tail -n 1 | tr -d '#' || echo 0)"
    execs=$((total / (elapsed > 0 ? elapsed : 1)))
    findings="$(find "$artifacts" -type f | wc -l)"
    # Minimise: the inputs of the kept corpus and of this run that add coverage.
    merged="$(mktemp -d)"
    "$bin" -merge=1 "$merged" "fuzz/corpus/$target" "$work" >"$log.merge" 2>&1
    if [ -n "$(ls -A "$merged")" ]; then
        rm -rf "fuzz/corpus/$target"
        mv "$merged" "fuzz/corpus/$target"
        chmod 755 "fuzz/corpus/$target"
    fi
    kept="$(find "fuzz/corpus/$target" -type f | wc -l)"
    line="$target: ${elapsed}s, ${total} executions (${execs}/s), ${findings} findings, corpus ${kept} inputs"
    echo "$line"
    echo "$(date -u +%FT%TZ) $line" >>"$out/campaign.log"
done
