#!/usr/bin/env bash
# Builds the Debian package qn520_<version>_amd64.deb in build/package (preset "package":
# release build for /usr, Debian's hardening flags, no tests) and prints its path on the last
# line. Usage: scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh --package >&2

# The compiler and linker flags of Debian packages: hardening, fortified sources, relro and
# immediate binding.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
export CXXFLAGS LDFLAGS

cmake --preset package --fresh >&2
cmake --build --preset package -j "$(nproc)" >&2
rm -f build/package/qn520_*.deb
(cd build/package && cpack -G DEB >&2)
ls build/package/qn520_*_amd64.deb
