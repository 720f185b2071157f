#!/usr/bin/env bash
# The Windows build and its tests under Wine: cross-builds the windows preset
# (scripts/build-windows.sh) and runs, each as a stage:
#   unit     the tests that build for Windows (qn520_add_test ... WINDOWS: model, configuration
#            files INI and CSV, the record codec and the general block, the RFC 2217 codec, the
#            report, the document, the command line's arguments, the simulator's codecs),
#            through ctest of the windows preset, each program under Wine
#   programs the three programs start under Wine and answer --help / --version
#   e2e      the installer and the zip (scripts/package-windows.sh), then qn520-cli.exe
#            through COM5, ser2net and the simulator's TCP port against the Linux build, the
#            installer installed and uninstalled, the zip unpacked (scripts/test-windows-e2e.sh)
#   ports    saves killed at random moments, COM numbers past 32, ports missing from the
#            system's list, outputs refused before a load, two programs on one COM port
#            (scripts/test-windows-ports.sh)
# on one virtual display (Xvfb) that the window's platform needs, in one Wine prefix
# (build/wine). The last line counts the cases of all stages, "N passed, M failed", as
# scripts/test.sh does; the exit status is non-zero when any failed.
#
# Another stage is a function that adds to passed and failed, called at the end below.
# Usage: scripts/test-windows.sh [-j N]
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
while [ $# -gt 0 ]; do
    case "$1" in
        -j) jobs="$2"; shift 2 ;;
        -j*) jobs="${1#-j}"; shift ;;
        *) echo "usage: $0 [-j N]" >&2; exit 2 ;;
    esac
done

reports="$(mktemp -d "${TMPDIR:-/tmp}/qn520-test-windows.XXXXXX")"
xvfb_pid=""
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$reports"
}
trap cleanup EXIT
passed=0
failed=0

. scripts/junit-counts.sh

# One case: passed when the command succeeds.
check() {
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

echo "== Windows build (MinGW-w64, warnings as errors) =="
if ! scripts/build-windows.sh -j "$jobs"; then
    echo "The Windows build failed; its tests did not run." >&2
    echo "0 passed, 1 failed"
    exit 1
fi

# A virtual display for the programs that open Qt's windows platform (Wine passes no
# QT_QPA_PLATFORM, so offscreen cannot be asked for).
if [ -z "${DISPLAY:-}" ]; then
    for n in $(seq 90 130); do
        [ -e "/tmp/.X$n-lock" ] && continue
        Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
        xvfb_pid=$!
        sleep 1
        if kill -0 "$xvfb_pid" 2>/dev/null; then
            export DISPLAY=":$n"
            break
        fi
        xvfb_pid=""
    done
fi
# The prefix is made before the tests start in parallel.
scripts/wine-run.sh cmd /c exit 0 >/dev/null 2>&1 || true

unit_stage() {
    local junit="$reports/windows.xml" status=0 ok=0 bad=0 skip=0
    ctest --preset windows -j "$jobs" --output-junit "$junit" || status=$?
    if [ -f "$junit" ]; then
        read -r ok bad skip < <(junit_counts "$junit")
    fi
    passed=$((passed + ok))
    failed=$((failed + bad))
    if [ "$skip" -gt 0 ]; then
        echo "$skip Windows test(s) skipped themselves; counted neither passed nor failed."
    fi
    if [ "$status" -ne 0 ] && [ "$bad" -eq 0 ]; then
        echo "ctest --preset windows failed (exit status $status) without a failing test." >&2
        failed=$((failed + 1))
    fi
}

# The subsystem in a program's PE header: "Windows GUI" (no console) or "Windows CUI".
subsystem_is() { # PROGRAM SUBSYSTEM
    local header
    header="$(x86_64-w64-mingw32-objdump -p "$1")" &&
        grep -qE "^Subsystem[[:space:]]+[0-9a-f]+[[:space:]]+\($2\)$" <<<"$header"
}

# Whether the program's standard output is the line given and LF, byte for byte.
same_bytes() { # LINE PROGRAM [ARGS...]
    local line="$1"
    shift
    [ "$("$@" | od -An -tx1 | tr -d ' \n')" = "$(printf '%s\n' "$line" | od -An -tx1 | tr -d ' \n')" ]
}

programs_stage() {
    local bin=build/windows version
    version="$(sed -nE 's/^project\(qn520 VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)"
    # The window opens no console beside it; the other two are console programs.
    check "qn520.exe is a program of the window, without a console" \
        subsystem_is $bin/src/app/qn520.exe "Windows GUI"
    check "qn520-cli.exe is a console program" subsystem_is $bin/src/cli/qn520-cli.exe "Windows CUI"
    check "qn520-sim.exe is a console program" subsystem_is $bin/tools/sim/qn520-sim.exe "Windows CUI"
    check "qn520.exe --version" \
        bash -c "scripts/wine-run.sh $bin/src/app/qn520.exe --version | tr -d '\r' | grep -qx 'qn520 $version'"
    check "qn520.exe --help tells COM n as the system's COMn" \
        bash -c "scripts/wine-run.sh $bin/src/app/qn520.exe --help | grep -q \"COM n is the system's COMn\.\""
    # The window's command line is read as wide text: a name in no ANSI code page reaches it
    # whole (and its text reaches a pipe as UTF-8).
    check "qn520.exe takes its arguments as wide text" \
        same_bytes "qn520: Unknown option 'Łódź-名前'. See qn520 --help." \
        bash -c 'exec "$@" 2>&1 >/dev/null' - scripts/wine-run.sh $bin/src/app/qn520.exe --Łódź-名前
    check "qn520-cli.exe --help" \
        bash -c "scripts/wine-run.sh $bin/src/cli/qn520-cli.exe --help | grep -q '^Usage: qn520-cli'"
    # A port's work ends on a thread of its own: the program reports and exits with status 3.
    # The port is opened all the same: what the system answers is reported.
    check "qn520-cli.exe verify on a missing COM port says so" \
        bash -c "echo '[General]' >'$reports/site.ini'
                 out=\$(scripts/wine-run.sh $bin/src/cli/qn520-cli.exe verify --port 12 --reply-timeout 100 'Z:$reports/site.ini' 2>&1)
                 status=\$?
                 [ \$status -eq 3 ] && printf '%s' \"\$out\" | grep -q 'Error 2 .*COM12 does not exist'"
    # The console's text: on a console (Wine's, on a pseudo-terminal that script gives it) the
    # letters of the data on standard output and of a message on standard error show as they
    # are; through a pipe both are UTF-8, standard error with LF alone as standard output.
    local folder="$reports/Prüf" typescript="$reports/console.txt"
    mkdir -p "$folder"
    printf '[General]\r\n[Zones]\r\nCaf\xe9=101\r\n' >"$folder/a.ini"
    printf '[General]\r\n[Zones]\r\nBar=101\r\n' >"$folder/b.ini"
    local cli_a="Z:${folder//\//\\}\\a.ini" cli_b="Z:${folder//\//\\}\\b.ini"
    local cli_none="Z:${folder//\//\\}\\none.ini"
    timeout 120 script -qec "scripts/wine-run.sh $bin/src/cli/qn520-cli.exe diff '$cli_a' '$cli_b';
        scripts/wine-run.sh $bin/src/cli/qn520-cli.exe diff '$cli_none' '$cli_b'" \
        "$typescript" >/dev/null 2>&1 || true # the second one fails: its file is missing
    check "qn520-cli.exe on a console: Café on standard output" \
        grep -qF "Zone Lamp 1 Name: Café -> Bar" "$typescript"
    check "qn520-cli.exe on a console: Prüf on standard error" \
        grep -qF "Cannot read $cli_none: File not found" "$typescript"
    check "qn520-cli.exe through a pipe: UTF-8 on standard output, LF alone" \
        same_bytes "Zone Lamp 1 Name: Café -> Bar" \
        scripts/wine-run.sh $bin/src/cli/qn520-cli.exe diff "$cli_a" "$cli_b"
    check "qn520-cli.exe through a pipe: UTF-8 on standard error, LF alone" \
        same_bytes "Cannot read $cli_none: File not found" \
        bash -c 'exec "$@" 2>&1 >/dev/null' - \
        scripts/wine-run.sh $bin/src/cli/qn520-cli.exe diff "$cli_none" "$cli_b"
    # Messages in Windows notation: a path with backslashes, a port as Windows names it (COM12
    # for COM12:, never /dev/COM12:).
    check "qn520-cli.exe names a missing folder with backslashes" \
        bash -c "scripts/wine-run.sh $bin/src/cli/qn520-cli.exe load --port 12 -o 'Z:\\nonexistent\\x.ini' 2>&1 |
                 grep -qF 'Unable to write to Z:\\nonexistent\\x.ini: the folder Z:\\nonexistent does not exist'"
    check "qn520-cli.exe names COM12: as COM12" \
        bash -c "out=\$(scripts/wine-run.sh $bin/src/cli/qn520-cli.exe verify --port COM12: --reply-timeout 100 'Z:$reports/site.ini' 2>&1)
                 printf '%s' \"\$out\" | grep -q '^COM12: ' && ! printf '%s' \"\$out\" | grep -q '/dev/'"
    check "qn520-sim.exe --help" \
        bash -c "scripts/wine-run.sh $bin/tools/sim/qn520-sim.exe --help | grep -q '^Usage:'"
}

# Adds the counts of a script's last line "NAME: N passed, M failed" in LOG; a script that
# ended (with STATUS) without one is a failed case.
add_counts() { # NAME LOG STATUS
    local summary ok bad
    summary="$(grep -E "^$1: [0-9]+ passed, [0-9]+ failed\$" "$2" | tail -n 1 || true)"
    if [ -z "$summary" ]; then
        check "the $1 script ran (exit status $3)" false
        return
    fi
    read -r ok bad < <(sed -E "s/^$1: ([0-9]+) passed, ([0-9]+) failed\$/\1 \2/" <<<"$summary")
    passed=$((passed + ok))
    failed=$((failed + bad))
}

# The installer and the zip built, then the programs end to end against the Linux build's
# simulator and ser2net, and the installer's and the zip's checks
# (scripts/test-windows-e2e.sh, which counts its own cases).
e2e_stage() {
    local linux="${QN520_LINUX_BUILD:-build/ci}" status=0
    if [ ! -x "$linux/tools/sim/qn520-sim" ] || [ ! -x "$linux/src/cli/qn520-cli" ]; then
        linux=build/dev
        { cmake --preset dev >/dev/null && cmake --build --preset dev -j "$jobs" \
            --target qn520-sim qn520-cli; } || { check "the Linux build of the simulator" false; return; }
    fi
    check "scripts/package-windows.sh (installer and zip)" \
        bash -c "scripts/package-windows.sh -j $jobs >$reports/package.log 2>&1"
    QN520_LINUX_BUILD="$(realpath "$linux")" scripts/test-windows-e2e.sh |
        tee "$reports/e2e.log" || status=$?
    add_counts windows-e2e "$reports/e2e.log" "$status"
}

# The COM ports and saves as a technician meets them (scripts/test-windows-ports.sh, which
# counts its own cases), against the Linux build's simulator.
ports_stage() {
    local linux="${QN520_LINUX_BUILD:-build/ci}" status=0
    [ -x "$linux/tools/sim/qn520-sim" ] || linux=build/dev
    QN520_LINUX_BUILD="$(realpath "$linux")" scripts/test-windows-ports.sh |
        tee "$reports/ports.log" || status=$?
    add_counts windows-ports "$reports/ports.log" "$status"
}

echo "== unit tests under Wine =="
unit_stage
echo "== the programs start under Wine =="
programs_stage
echo "== end to end under Wine, the installer and the zip =="
e2e_stage
echo "== COM ports and saves under Wine =="
ports_stage

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
