#!/usr/bin/env bash
# Cross-builds the Windows programs (qn520.exe, qn520-cli.exe, qn520-sim.exe) and the tests that
# run under Wine into build/windows, with Debian's MinGW-w64 and the Windows build of Qt and the
# libraries. Usage: scripts/build-windows.sh [-j N]
#
# The libraries come as qt6-mingw64.tar.xz from the shared toolchains folder beside the clone
# (../shared/toolchains, or QN520_TOOLCHAINS); it is unpacked once into build/qt6-mingw64 (or
# QN520_WINDOWS_ROOT), again only when the archive changes.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

jobs=$(nproc)
while [ $# -gt 0 ]; do
    case "$1" in
        -j) jobs="$2"; shift 2 ;;
        -j*) jobs="${1#-j}"; shift ;;
        *) echo "usage: $0 [-j N]" >&2; exit 2 ;;
    esac
done

scripts/deps.sh --windows

# The toolchains folder: the one named, else beside this clone, else beside the main clone of
# a git worktree.
toolchains="${QN520_TOOLCHAINS:-}"
if [ -z "$toolchains" ]; then
    for candidate in "$root/../shared/toolchains" \
        "$(cd "$(git rev-parse --git-common-dir 2>/dev/null || echo .)/.." && pwd)/../shared/toolchains"; do
        if [ -f "$candidate/qt6-mingw64.tar.xz" ]; then
            toolchains="$candidate"
            break
        fi
    done
fi
archive="$toolchains/qt6-mingw64.tar.xz"
if [ -z "$toolchains" ] || [ ! -f "$archive" ]; then
    echo "No qt6-mingw64.tar.xz in ../shared/toolchains: set QN520_TOOLCHAINS to its folder." >&2
    exit 1
fi

target="${QN520_WINDOWS_ROOT:-$root/build/qt6-mingw64}"
stamp="$target/.unpacked-from"
want="$(stat -c '%s %Y' "$archive") $(realpath "$archive")"
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$want" ]; then
    echo "Unpacking $archive into $target"
    rm -rf "$target" "$target.partial"
    mkdir -p "$target.partial"
    tar -xJf "$archive" -C "$target.partial" --strip-components=1 qt6-mingw64
    echo "$want" >"$target.partial/.unpacked-from"
    mv "$target.partial" "$target"
fi
export QN520_WINDOWS_ROOT="$target"

cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
