#!/usr/bin/env bash
# Makes the Debian package cuijian_VERSION-RELEASE_ARCH.deb: configures a Release build of the two
# programs in build-package/ (with Debian's compiler flags), builds it, and lets cpack make the
# package there. Given a build folder that is already configured (e.g. build/, the default preset),
# it packs that build's programs instead, building what is missing.
# The package's path is the last line printed.
# Usage: tools/make-package.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
# cpack finds the programs' library dependencies with dpkg-shlibdeps (dpkg-dev) and file.
tools/deps.sh dpkg-dev file

if [ $# -eq 0 ]; then
  build="build-package"
  # Debian's compiler and linker flags (stack protector, read-only relocations), optimised at -O2
  # as Debian builds: GCC 12 warns falsely about string copies at -O3.
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DCUIJIAN_BUILD_APP=ON -DCUIJIAN_BUILD_TESTS=OFF -DCUIJIAN_BUILD_BENCH=OFF \
    -DCUIJIAN_BUILD_FUZZ=OFF >/dev/null
else
  build=$1
  if [ ! -f "$build/CPackConfig.cmake" ]; then
    echo "$build is not a configured build folder of this project" >&2
    exit 1
  fi
fi

cmake --build "$build" -j2
rm -f "$build"/cuijian_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
package=$(find "$build" -maxdepth 1 -name 'cuijian_*.deb' | head -1)
if [ -z "$package" ]; then
  echo "cpack made no package in $build" >&2
  exit 1
fi
echo "$package"
