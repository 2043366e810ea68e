#!/usr/bin/env bash
# Cross-builds the Windows programs on Debian 12: installs what is missing, configures
# build-windows/ with the MinGW-w64 toolchain, builds, and packs build-windows/cuijian-windows.zip.
# Usage: tools/build-windows.sh [extra CMake configure options, e.g. -DSITE_BASE_URL=...]
set -euo pipefail
cd "$(dirname "$0")/.."

# The cross compilers, the packer, and for the tests Wine and the GoogleTest sources.
tools/deps.sh g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev zip wine wine64 googletest

build=build-windows
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCUIJIAN_BUILD_APP=OFF -DCUIJIAN_BUILD_BENCH=OFF -DCUIJIAN_BUILD_FUZZ=OFF \
  "$@"
cmake --build "$build" -j2

# Only the system's own DLLs may remain: the programs run on a bare Windows.
allowed='^(kernel32|user32|advapi32|shell32|ws2_32|wininet|normaliz|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+)\.dll$'
for program in "$build"/cuijian-cli.exe; do
  while read -r dll; do
    if ! grep -qiE "$allowed" <<<"$dll"; then
      echo "$program needs $dll, which Windows does not provide" >&2
      exit 1
    fi
  done < <(x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/.*DLL Name: //p')
done

# The package: the programs and a short README.
package="$build/package"
rm -rf "$package" "$build/cuijian-windows.zip"
mkdir -p "$package"
cp "$build"/cuijian-cli.exe "$package/"
x86_64-w64-mingw32-strip "$package"/*.exe
version=$(sed -n 's/^project(cuijian VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
sed "s/@VERSION@/$version/" tools/windows-readme.txt | sed 's/$/\r/' >"$package/README.txt"
(cd "$package" && zip -q -X ../cuijian-windows.zip ./*)
echo "Built $build/cuijian-cli.exe and $build/cuijian-windows.zip"
