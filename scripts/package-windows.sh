#!/usr/bin/env bash
# Builds the Windows installer qn520-setup-<version>.exe (NSIS) and the portable
# qn520-<version>-windows-x64.zip into build/ from the cross-build (scripts/build-windows.sh):
# the three programs, the DLLs they load (found from their imports in the Windows libraries'
# folder), the Qt plugins, the icon, the user guide, our licence and the licences of the
# libraries. Prints the two paths. Usage: scripts/package-windows.sh [-j N]
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

scripts/build-windows.sh "$@" >&2

version="$(sed -n 's/^project(qn520 VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
qt="${QN520_WINDOWS_ROOT:-$root/build/qt6-mingw64}"
build="$root/build/windows"
stage="$root/build/windows-package/qn520-$version"
installer="$root/build/qn520-setup-$version.exe"
zip="$root/build/qn520-$version-windows-x64.zip"

rm -rf "$stage"
mkdir -p "$stage/platforms" "$stage/styles" "$stage/imageformats" "$stage/doc" "$stage/licenses"
cp "$build/src/app/qn520.exe" "$build/src/cli/qn520-cli.exe" "$build/tools/sim/qn520-sim.exe" \
    "$stage/"
cp "$qt/plugins/platforms/qwindows.dll" "$stage/platforms/"
# The platform without a display on which qn520-cli lays out the report's pages.
cp "$qt/plugins/platforms/qminimal.dll" "$stage/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
cp "$qt/plugins/imageformats/qico.dll" "$stage/imageformats/"

# Every DLL the programs and plugins import that the libraries' folder holds, and what those
# import in turn; the rest are the system's own.
imports() { x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p'; }
pending=("$stage"/*.exe "$stage"/*/*.dll)
declare -A seen=()
while [ "${#pending[@]}" -gt 0 ]; do
    file="${pending[0]}"
    pending=("${pending[@]:1}")
    while read -r dll; do
        # Windows' own names differ in case from the files; the folder's are matched exactly
        # or without regard to case.
        found="$(find "$qt/bin" -maxdepth 1 -iname "$dll" -print -quit)"
        if [ -n "$found" ] && [ -z "${seen[${found,,}]:-}" ]; then
            seen[${found,,}]=1
            cp "$found" "$stage/"
            pending+=("$stage/$(basename "$found")")
        fi
    done < <(imports "$file")
done

# The icon at the sizes Windows shows it, from the tool's SVG.
icons="$root/build/windows-package/icon"
rm -rf "$icons" && mkdir -p "$icons"
for size in 16 24 32 48 64 256; do
    rsvg-convert -w "$size" -h "$size" packaging/org.qn520.tool.svg -o "$icons/$size.png"
done
icotool -c -o "$stage/qn520.ico" "$icons"/{16,24,32,48,64,256}.png

cp doc/user-guide.html "$stage/doc/"
cp -r doc/screenshots "$stage/doc/" # the pictures the guide links
cp LICENSE "$stage/LICENSE.txt"
cp -r "$qt/LICENSES/." "$stage/licenses/"
cp README.md "$stage/README.md"

# The portable zip: the same folder, unpacked anywhere.
rm -f "$zip"
(cd "$(dirname "$stage")" && zip -q -r -X "$zip" "$(basename "$stage")")

# The installer's lists of files: each staged file installed, and removed again by the
# uninstaller, deepest folders first.
files="$root/build/windows-package/files.nsh"
{
    echo "Function InstallFiles"
    (cd "$stage" && find . -type d | sort) | while read -r dir; do
        win="${dir#.}"
        echo "    SetOutPath \"\$INSTDIR${win//\//\\}\""
        (cd "$stage/$dir" && find . -maxdepth 1 -type f | sort) | while read -r f; do
            echo "    File \"$stage/${dir#./}/${f#./}\""
        done
    done
    echo "    SetOutPath \"\$INSTDIR\""
    echo "FunctionEnd"
    echo "Function un.RemoveFiles"
    (cd "$stage" && find . -type f | sort) | while read -r f; do
        f="${f#.}"
        echo "    Delete \"\$INSTDIR${f//\//\\}\""
    done
    (cd "$stage" && find . -mindepth 1 -type d | sort -r) | while read -r dir; do
        dir="${dir#.}"
        echo "    RMDir \"\$INSTDIR${dir//\//\\}\""
    done
    echo "FunctionEnd"
} >"$files"

rm -f "$installer"
makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DOUTFILE="$installer" -DFILES="$files" \
    packaging/windows/qn520.nsi >&2
echo "$installer"
echo "$zip"
