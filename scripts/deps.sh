#!/usr/bin/env bash
# Installs the Debian packages that building, running or testing the tool needs, and nothing
# that is already there. Usage: scripts/deps.sh [--run] [--test] [--package] [--bench] [--windows]
set -euo pipefail

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi

# libqt6svg6: the window draws its SVG icon with it.
packages=(cmake ninja-build g++ qt6-base-dev libcsv-dev libgit2-dev libqt6svg6)
want_locales=0
for arg in "$@"; do
    case "$arg" in
        --run) packages+=(xdg-utils) ;;
        --test) packages+=(git locales clang libclang-rt-14-dev poppler-utils fonts-dejavu-core ser2net
                        # the site book's sync: the tests' own sshd and ssh-keygen, and
                        # lighttpd with TLS before git http-backend, the test's CA by openssl
                        openssh-server openssh-client lighttpd lighttpd-mod-openssl openssl)
                want_locales=1 ;;
        # The Debian package and the checks of what it ships.
        --package) packages+=(dpkg-dev file desktop-file-utils appstream lintian) ;;
        # The window's benchmark on a virtual display, with the accessibility bridge too (gdbus
        # lists what joined the accessibility bus; the screen reader's listener is Python).
        --bench) packages+=(xvfb xauth dbus-bin dbus-daemon at-spi2-core libglib2.0-bin
                            python3-gi gir1.2-atspi-2.0) ;;
        # The Windows build (scripts/build-windows.sh): MinGW-w64, the build machine's moc, rcc
        # and uic for the Windows Qt of the same version, Wine to run the tests and the programs
        # (on a virtual display for the window), NSIS for the installer, and Python for the
        # scripted controller behind the COM port of the serial port's tests.
        --windows) packages+=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
                              qt6-base-dev-tools wine64 nsis xvfb xauth xz-utils python3
                              # the programs' icon drawn from the SVG, the portable zip, and
                              # the resources and symbols of the programs read back
                              librsvg2-bin icoutils zip python3-pefile
                              # Wine's Tahoma, the window's font under Wine
                              fonts-wine
                              # the report's PDF read back, unzip for the zip's checks,
                              # the window found by its caption
                              poppler-utils unzip xdotool) ;;
        *) echo "usage: $0 [--run] [--test] [--package] [--bench] [--windows]" >&2; exit 2 ;;
    esac
done

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
        missing+=("$p")
    fi
done
if [ "${#missing[@]}" -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    "${sudo_cmd[@]}" apt-get update -q
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The date and time tests run under these locales.
if [ "$want_locales" -eq 1 ]; then
    for l in de_DE en_US en_GB; do
        if ! locale -a 2>/dev/null | grep -qix "$l.utf8"; then
            "${sudo_cmd[@]}" localedef -i "$l" -f UTF-8 "$l.UTF-8"
        fi
    done
fi
