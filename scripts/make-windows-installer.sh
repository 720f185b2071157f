#!/usr/bin/env bash
# Builds the Windows installer of a staged folder (scripts/package-windows.sh stages it):
# writes the installer's lists of files and runs makensis on packaging/windows/qn520.nsi, its
# warnings taken as errors. Usage:
#   scripts/make-windows-installer.sh STAGE VERSION OUTFILE [makensis option ...]
# (the tests build an older version's installer with /DFAST, uncompressed, to upgrade from).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
stage="$(realpath "$1")"
version="$2"
installer="$(realpath -m "$3")"
shift 3
company="$(sed -n 's/^set(QN520_COMPANY "\(.*\)")$/\1/p' cmake/WindowsResources.cmake)"

# Each staged file installed, and removed again by the uninstaller, deepest folders first; the
# programs and libraries that a running program holds open, which the installer and the
# uninstaller look at before they change anything.
files="$(mktemp "${TMPDIR:-/tmp}/qn520-files.XXXXXX.nsh")"
trap 'rm -f "$files"' EXIT
{
    echo "!macro InstallFiles"
    (cd "$stage" && find . -type d | sort) | while read -r dir; do
        win="${dir#.}"
        echo "    SetOutPath \"\$INSTDIR${win//\//\\}\""
        (cd "$stage/$dir" && find . -maxdepth 1 -type f | sort) | while read -r f; do
            echo "    File \"$stage/${dir#./}/${f#./}\""
        done
    done
    echo "    SetOutPath \"\$INSTDIR\""
    echo "!macroend"
    echo "!macro RemoveFiles"
    (cd "$stage" && find . -type f | sort) | while read -r f; do
        f="${f#.}"
        echo "    Delete \"\$INSTDIR${f//\//\\}\""
    done
    echo "!macroend"
    echo "!macro RemoveFolders"
    (cd "$stage" && find . -mindepth 1 -type d | sort -r) | while read -r dir; do
        dir="${dir#.}"
        echo "    RMDir \"\$INSTDIR${dir//\//\\}\""
    done
    echo "!macroend"
    echo "!macro ProgramFiles CALLBACK"
    (cd "$stage" && find . -type f \( -iname '*.exe' -o -iname '*.dll' \) | sort) | while read -r f; do
        f="${f#./}"
        echo "    Push \"${f//\//\\}\""
        echo "    Call \${CALLBACK}"
    done
    echo "!macroend"
} >"$files"

rm -f "$installer"
makensis -V2 -WX -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$installer" -DFILES="$files" \
    -DCOMPANY="$company" "$@" "$root/packaging/windows/qn520.nsi" >&2
