#!/usr/bin/env bash
# Runs a program of the Windows build under Wine: scripts/wine-run.sh PROGRAM.exe [ARGS...]
# (ctest of the windows preset runs every test through it). The Wine prefix is build/wine
# (or WINEPREFIX), made on first use; the Qt and library DLLs are found on WINEPATH in the
# unpacked toolchain (build/qt6-mingw64, or QN520_WINDOWS_ROOT), and Qt finds its plugins
# beside them itself.
#
# Wine hands a Windows program none of the caller's QT_ variables (QT_QPA_PLATFORM among
# them), so a program of the window needs a display: DISPLAY, such as a virtual one of Xvfb
# (scripts/test-windows.sh starts one). Qt's platform there is "windows".
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
wine=/usr/lib/wine/wine64
qt="${QN520_WINDOWS_ROOT:-$root/build/qt6-mingw64}"
export WINEPREFIX="${WINEPREFIX:-$root/build/wine}"
export WINEDEBUG="${WINEDEBUG:--all}"
# No desktop integration, no Mono or Gecko installer dialogs in a fresh prefix.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}"

if [ ! -x "$wine" ]; then
    echo "wine-run: $wine is missing (scripts/deps.sh --windows installs it)" >&2
    exit 2
fi
if [ ! -d "$qt/bin" ]; then
    echo "wine-run: no Windows libraries in $qt (scripts/build-windows.sh unpacks them)" >&2
    exit 2
fi

# Wine's drive Z: is the root of the file system.
windows_path() { local p="Z:$1"; printf '%s' "${p//\//\\}"; }

# Tests start in parallel: one of them makes the prefix, the others wait for it.
mkdir -p "$(dirname "$WINEPREFIX")"
(
    flock 9
    if [ ! -f "$WINEPREFIX/.qn520-ready" ]; then
        "$wine" wineboot -i >/dev/null 2>&1
        /usr/lib/wine/wineserver -w
        touch "$WINEPREFIX/.qn520-ready"
    fi
) 9>"$WINEPREFIX.lock"

export WINEPATH="$(windows_path "$qt/bin")"

# A test's own lines: QtTest writes them to the debugger's channel when the program has no
# console window, which is so under Wine. With QN520_WINE_TEST_OUTPUT set (the windows test
# preset sets it), Wine shows that channel on standard error, and its lines are turned back
# into the test's text there.
if [ -n "${QN520_WINE_TEST_OUTPUT:-}" ]; then
    export WINEDEBUG="-all,+debugstr"
    status=0
    "$wine" "$@" 2> >(
        while IFS= read -r line; do
            case "$line" in
                *:debugstr:OutputDebugString[AW]\ \"*\")
                    text="${line#*:debugstr:OutputDebugString? \"}"
                    printf '%b' "${text%\"}" ;;
                *) printf '%s\n' "$line" ;;
            esac
        done >&2
    ) || status=$?
    wait
    exit "$status"
fi
exec "$wine" "$@"
