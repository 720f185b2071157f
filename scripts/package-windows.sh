#!/usr/bin/env bash
# Builds the Windows installer qn520-setup-<version>.exe (NSIS) and the portable
# qn520-<version>-windows-x64.zip into build/ from the cross-build (scripts/build-windows.sh):
# the three programs, the DLLs they load (found from their imports in the Windows libraries'
# folder), the Qt plugins, stripped, the icon, the user guide, our licence and the licences of the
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

# Stripped of their symbols and debugging sections: the installed folder shrinks from some
# 68 MB to a third (the tests keep their own builds as they are).
x86_64-w64-mingw32-strip --strip-all "$stage"/*.exe "$stage"/*.dll "$stage"/*/*.dll

# The icon that the programs carry, for the uninstall entry and the installer.
cp "$build/icon/qn520.ico" "$stage/qn520.ico"

# The demo for the unpacked zip, as the Start menu has it for the installed folder.
cp "packaging/windows/QN520 Demo.cmd" "$stage/"
cp doc/user-guide.html "$stage/doc/"
cp -r doc/screenshots "$stage/doc/" # the pictures the guide links
cp LICENSE "$stage/LICENSE.txt"
cp -r "$qt/LICENSES/." "$stage/licenses/"
cp README.md "$stage/README.md"

# The portable zip: the same folder, unpacked anywhere.
rm -f "$zip"
(cd "$(dirname "$stage")" && zip -q -r -X "$zip" "$(basename "$stage")")

scripts/make-windows-installer.sh "$stage" "$version" "$installer"
echo "$installer"
echo "$zip"
