#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test, each build in its own folder under
# build/ (see CMakePresets.json):
#   ci        the normal build with warnings as errors; all tests, the window tests offscreen
#   sanitize  AddressSanitizer + UndefinedBehaviorSanitizer; all tests, the window offscreen
#   soak      a short series of transfers with random faults (QN520_SOAK_TRANSFERS, default 30),
#             and of qn520-cli runs (QN520_SOAK_CLI_RUNS, default 20)
#   tsan      ThreadSanitizer; the tests of the transfers on their worker thread, cancel too
#   package   the Debian package (scripts/package.sh, in build/test-package so that a
#             package.sh of its own can run beside it), and what it ships checked by
#             desktop-file-validate, appstreamcli, lintian and a look at its contents
#   fuzz      the fuzz targets: kept inputs replayed, then a bounded run each
#             (QN520_FUZZ_SECONDS per target, default 20)
#   windows   scripts/test-windows.sh: the Windows cross-build, its unit tests and programs
#             under Wine, end to end against the ci build and ser2net, the installer and zip
# Every stage runs even when an earlier one failed. The last line counts the cases of all
# stages, "N passed, M failed"; the exit status is non-zero when any failed.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh --test --package --windows

jobs=$(nproc)
reports="$(mktemp -d "${TMPDIR:-/tmp}/qn520-test.XXXXXX")"
trap 'rm -rf "$reports"' EXIT
passed=0
failed=0

. scripts/junit-counts.sh

# Configures and builds a preset and runs its tests, adding what ctest reports to the counts.
# A build that fails counts as one failed case, since its tests cannot run.
ctest_stage() {
    local preset="$1" junit="$reports/$1.xml" status=0 ok=0 bad=0 skip=0
    if ! cmake --preset "$preset" >/dev/null || ! cmake --build --preset "$preset" -j "$jobs"; then
        echo "The $preset build failed; its tests did not run." >&2
        failed=$((failed + 1))
        return
    fi
    ctest --preset "$preset" -j "$jobs" --output-junit "$junit" || status=$?
    if [ -f "$junit" ]; then
        read -r ok bad skip < <(junit_counts "$junit")
    fi
    passed=$((passed + ok))
    failed=$((failed + bad))
    if [ "$skip" -gt 0 ]; then
        echo "$skip $preset test(s) skipped themselves; counted neither passed nor failed."
    fi
    if [ "$status" -ne 0 ] && [ "$bad" -eq 0 ]; then
        echo "ctest --preset $preset failed (exit status $status) without a failing test." >&2
        failed=$((failed + 1))
    fi
}

echo "== normal build (warnings as errors) and all tests =="
ctest_stage ci

echo "== soak: a short series of transfers with random faults against the simulator =="
# The long run (500 transfers, with the memory figures) is build/dev/bench/qn520-soak-window.
if build/ci/bench/qn520-soak-window --transfers "${QN520_SOAK_TRANSFERS:-30}" --quiet; then
    passed=$((passed + 1))
else
    echo "The soak run failed." >&2
    failed=$((failed + 1))
fi

echo "== soak of qn520-cli: a short series of load, send and verify runs with random faults =="
# The long run (200 runs and more) is build/ci/bench/qn520-soak-cli.
if build/ci/bench/qn520-soak-cli --runs "${QN520_SOAK_CLI_RUNS:-20}" \
    --cli build/ci/src/cli/qn520-cli --sim build/ci/tools/sim/qn520-sim >/dev/null; then
    passed=$((passed + 1))
else
    echo "The soak run of qn520-cli failed." >&2
    failed=$((failed + 1))
fi

echo "== sanitizer build (address, undefined behaviour) and all tests =="
ctest_stage sanitize

echo "== thread sanitizer build and the tests of the worker-thread transfers =="
ctest_stage tsan

# One case of the package stage: passed when the command succeeds.
package_check() {
    local name="$1"
    shift
    if "$@"; then
        echo "ok: $name"
        passed=$((passed + 1))
    else
        echo "FAILED: $name" >&2
        failed=$((failed + 1))
    fi
}

# What the package must hold, and that its programs run from it.
package_contents() {
    local root="$1" missing=0 path program
    for path in usr/bin/qn520 usr/bin/qn520-sim usr/bin/qn520-cli \
        usr/share/applications/org.qn520.tool.desktop \
        usr/share/icons/hicolor/scalable/apps/org.qn520.tool.svg \
        usr/share/metainfo/org.qn520.tool.metainfo.xml \
        usr/share/doc/qn520/user-guide.html usr/share/doc/qn520/README.md \
        usr/share/doc/qn520/copyright usr/share/doc/qn520/changelog.gz \
        usr/share/doc/qn520/examples/qn520-backup.service \
        usr/share/doc/qn520/examples/qn520-backup.timer \
        usr/share/doc/qn520/examples/controllers.txt; do
        [ -f "$root/$path" ] || { echo "missing: /$path" >&2; missing=1; }
    done
    for program in "$root"/usr/bin/*; do
        [ -f "$root/usr/share/man/man1/$(basename "$program").1.gz" ] ||
            { echo "no manual page: $(basename "$program")" >&2; missing=1; }
    done
    # Free software: the same licence in the copyright file and the AppStream data.
    grep -qx "License: GPL-3+" "$root/usr/share/doc/qn520/copyright" ||
        { echo "the copyright file does not grant GPL-3+" >&2; missing=1; }
    grep -q "<project_license>GPL-3.0-or-later</project_license>" \
        "$root/usr/share/metainfo/org.qn520.tool.metainfo.xml" ||
        { echo "the AppStream data does not name GPL-3.0-or-later" >&2; missing=1; }
    # Help looks for the guide where the package puts it.
    grep -q /usr/share/doc/qn520 "$root/usr/bin/qn520" ||
        { echo "qn520 does not look for the guide in /usr/share/doc/qn520" >&2; missing=1; }
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/qn520" --version |
        grep -qx "qn520 $(sed -nE 's/^project\(qn520 VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)" ||
        { echo "qn520 --version from the package failed" >&2; missing=1; }
    for program in qn520-sim qn520-cli; do
        "$root/usr/bin/$program" --help | grep -q "^Usage:" ||
            { echo "$program --help from the package failed" >&2; missing=1; }
    done
    [ "$missing" -eq 0 ]
}

echo "== Debian package and the checks of what it ships =="
deb=""
if deb="$(scripts/package.sh build/test-package | tail -n 1)" && [ -f "$deb" ]; then
    echo "ok: package $deb"
    passed=$((passed + 1))
    root="$reports/package-root"
    dpkg-deb -x "$deb" "$root"
    package_check "desktop-file-validate" \
        desktop-file-validate "$root"/usr/share/applications/org.qn520.tool.desktop
    package_check "appstreamcli validate" \
        appstreamcli validate --no-net "$root"/usr/share/metainfo/org.qn520.tool.metainfo.xml
    package_check "lintian" lintian --fail-on error,warning "$deb"
    package_check "package contents" package_contents "$root"
else
    echo "The package build failed; its checks did not run." >&2
    failed=$((failed + 1))
fi

echo "== fuzz targets: kept inputs, then a short bounded run each =="
status=0
scripts/fuzz.sh "${QN520_FUZZ_SECONDS:-20}" | tee "$reports/fuzz.log" || status=$?
summary="$(grep -E '^fuzz: [0-9]+ passed, [0-9]+ failed$' "$reports/fuzz.log" | tail -n 1 || true)"
if [ -n "$summary" ]; then
    read -r fuzz_passed fuzz_failed < <(sed -E 's/^fuzz: ([0-9]+) passed, ([0-9]+) failed$/\1 \2/' <<<"$summary")
    passed=$((passed + fuzz_passed))
    failed=$((failed + fuzz_failed))
fi
if [ "$status" -ne 0 ] && { [ -z "$summary" ] || [ "$fuzz_failed" -eq 0 ]; }; then
    echo "scripts/fuzz.sh failed (exit status $status) before its targets ran." >&2
    failed=$((failed + 1))
fi

echo "== Windows: the cross-build, its tests under Wine, end to end, the installer =="
# No sanitizers and no fuzzing here; the Linux programs it runs against are the ci build's.
status=0
QN520_LINUX_BUILD="$(pwd)/build/ci" scripts/test-windows.sh -j "$jobs" |
    tee "$reports/windows.log" || status=$?
summary="$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$reports/windows.log" | tail -n 1 || true)"
if [ -n "$summary" ]; then
    read -r windows_passed windows_failed < <(sed -E 's/^([0-9]+) passed, ([0-9]+) failed$/\1 \2/' <<<"$summary")
    passed=$((passed + windows_passed))
    failed=$((failed + windows_failed))
fi
if [ "$status" -ne 0 ] && { [ -z "$summary" ] || [ "$windows_failed" -eq 0 ]; }; then
    echo "scripts/test-windows.sh failed (exit status $status) before its stages ran." >&2
    failed=$((failed + 1))
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
