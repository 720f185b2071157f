#!/usr/bin/env bash
# Builds the Debian package qn520_<version>_amd64.deb (preset "package": release build for
# /usr, Debian's hardening flags, no tests) in build/package, or in the folder given, and
# prints its path on the last line. scripts/test.sh builds its package in
# build/test-package, so the two can run at the same time.
# Usage: scripts/package.sh [BUILD_FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh --package >&2

# The compiler and linker flags of Debian packages: hardening, fortified sources, relro and
# immediate binding.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
export CXXFLAGS LDFLAGS

folder="${1:-build/package}"
cmake --preset package -B "$folder" --fresh >&2
cmake --build "$folder" -j "$(nproc)" >&2
rm -f "$folder"/qn520_*.deb
(cd "$folder" && cpack -G DEB >&2)
ls "$folder"/qn520_*_amd64.deb
