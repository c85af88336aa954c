#!/usr/bin/env bash
# Builds the Debian package of the suite:
#
#   scripts/package.sh [BUILD_DIR]      (default build/package)
#
# A Release build of the four programs under the prefix /usr, with Debian's
# own build flags (dpkg-buildflags: fortified, stack-protected, relro and
# now), then cpack -G DEB. Prints the package's path on the last line.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/package}
export CFLAGS CXXFLAGS CPPFLAGS LDFLAGS
CFLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B "$build" ${QUV_CMAKE_ARGS:-} -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DQUV_BUILD_TESTS=OFF > /dev/null
cmake --build "$build" -j "${QUV_JOBS:-$(nproc)}" > "$build/build.log" 2>&1 || { tail -n 30 "$build/build.log"; exit 1; }
(cd "$build" && cpack -G DEB > cpack.log 2>&1) || { cat "$build/cpack.log"; exit 1; }
ls "$(cd "$build" && pwd)"/quv_*.deb
