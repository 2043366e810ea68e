#!/usr/bin/env bash
# Cross-builds the Windows programs on Debian 12: installs what is missing, configures
# build-windows/ with the MinGW-w64 toolchain, builds, and packs build-windows/cuijian-windows.zip.
# Usage: tools/build-windows.sh [extra CMake configure options, e.g. -DSITE_BASE_URL=...]
set -euo pipefail
cd "$(dirname "$0")/.."

# The cross compilers, the static zlib for MinGW, the packer, toml++'s headers, the tools that
# unpack and build a source package, the public suffix list, and for the tests Wine and the
# GoogleTest sources.
tools/deps.sh g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev libz-mingw-w64-dev zip wine wine64 \
  googletest libtomlplusplus-dev nlohmann-json3-dev dpkg-dev make meson python3 publicsuffix perl python3-six \
  unicode-data

build=build-windows
deps=$PWD/$build/deps
mkdir -p "$build"

# Debian's source packages, for the libraries built here for Windows.
add_source_lists() {
  if [ -z "$(apt-cache showsrc "$1" 2>/dev/null)" ]; then
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    keyring=/usr/share/keyrings/debian-archive-keyring.gpg
    {
      echo "deb-src [signed-by=$keyring] http://deb.debian.org/debian bookworm main"
      echo "deb-src [signed-by=$keyring] http://deb.debian.org/debian bookworm-updates main"
      echo "deb-src [signed-by=$keyring] http://deb.debian.org/debian-security bookworm-security main"
    } | "${sudo[@]}" tee /etc/apt/sources.list.d/cuijian-src.list >/dev/null
    "${sudo[@]}" apt-get update -qq
  fi
}

# libxml2 as a static library for Windows, built once from Debian's source package (with its
# security fixes) into $deps. Only the HTML parser and XPath are used: no iconv (pages reach it
# as UTF-8), no compression, no network.
if [ ! -f "$deps/lib/libxml2.a" ]; then
  add_source_lists libxml2
  rm -rf "$build/libxml2-src"
  mkdir -p "$build/libxml2-src"
  (cd "$build/libxml2-src" && apt-get source -qq libxml2 >/dev/null 2>&1)
  source_dir=$(find "$build/libxml2-src" -mindepth 1 -maxdepth 1 -type d -name 'libxml2-*' | head -1)
  (
    cd "$source_dir"
    # The unpacked patches leave the build files older than their sources; the generated ones
    # shipped in the package are used as they are (the patches to them touch only tests and docs).
    touch configure.ac aclocal.m4 configure
    find . -name Makefile.in -exec touch {} +
    touch config.h.in
    ./configure -q --host=x86_64-w64-mingw32 --prefix="$deps" \
      --without-iconv --without-python --without-lzma --without-zlib --without-http \
      --without-ftp --disable-shared --enable-static \
      CC=x86_64-w64-mingw32-gcc-posix CFLAGS="-O2 -w"
    make -s -j2 libxml2.la >/dev/null
    make -s install-libLTLIBRARIES >/dev/null
    make -s -C include install >/dev/null
  )
fi
# libpsl as a static library for Windows, built once from Debian's source package into $deps, with
# Debian's public suffix list built in and no run-time IDNA library (hosts reach it in their
# ASCII form).
if [ ! -f "$deps/lib/libpsl.a" ]; then
  add_source_lists libpsl
  rm -rf "$build/libpsl-src"
  mkdir -p "$build/libpsl-src"
  (cd "$build/libpsl-src" && apt-get source -qq libpsl >/dev/null 2>&1)
  source_dir=$(find "$PWD/$build/libpsl-src" -mindepth 1 -maxdepth 1 -type d -name 'libpsl-*' | head -1)
  cat >"$build/libpsl-src/cross.ini" <<'CROSS'
[binaries]
c = 'x86_64-w64-mingw32-gcc-posix'
ar = 'x86_64-w64-mingw32-ar'
strip = 'x86_64-w64-mingw32-strip'
windres = 'x86_64-w64-mingw32-windres'

[host_machine]
system = 'windows'
cpu_family = 'x86_64'
cpu = 'x86_64'
endian = 'little'
CROSS
  meson setup "$build/libpsl-src/build" "$source_dir" --cross-file "$build/libpsl-src/cross.ini" \
    -Ddefault_library=static -Druntime=no -Dbuiltin=true -Dbuildtype=release \
    -Dpsl_file=/usr/share/publicsuffix/public_suffix_list.dat >/dev/null
  ninja -C "$build/libpsl-src/build" src/libpsl.a >/dev/null
  mkdir -p "$deps/lib" "$deps/include"
  cp "$build/libpsl-src/build/src/libpsl.a" "$deps/lib/"
  cp "$build/libpsl-src/build/include/libpsl.h" "$deps/include/"
fi
# RE2 (the rule files' drop patterns) as a static library for Windows, built once from Debian's
# source package into $deps with its CMake build. Debian's package leaves out the generated
# Unicode and Perl class tables; they are made again from Debian's Unicode data, as the package
# build does.
if [ ! -f "$deps/lib/libre2.a" ]; then
  add_source_lists re2
  rm -rf "$build/re2-src"
  mkdir -p "$build/re2-src"
  (cd "$build/re2-src" && apt-get source -qq re2 >/dev/null 2>&1)
  source_dir=$(find "$PWD/$build/re2-src" -mindepth 1 -maxdepth 1 -type d -name 're2-*' | head -1)
  make -s -C "$source_dir" REBUILD_TABLES=1 \
    re2/perl_groups.cc re2/unicode_groups.cc re2/unicode_casefold.cc >/dev/null
  cmake -S "$source_dir" -B "$build/re2-src/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_SHARED_LIBS=OFF -DRE2_BUILD_TESTING=OFF -DCMAKE_CXX_FLAGS="-w" \
    -DCMAKE_INSTALL_PREFIX="$deps" >/dev/null
  cmake --build "$build/re2-src/build" -j2 >/dev/null
  cmake --install "$build/re2-src/build" >/dev/null
fi
# PCRE2 (the shared book sources' regular expressions) as a static library for Windows, 8-bit
# only, built once from Debian's source package into $deps with its CMake build. The source of the
# newest version may be missing from the mirror (security updates are published as binaries
# first): each version the source lists know is tried, newest first.
if [ ! -f "$deps/lib/libpcre2-8.a" ]; then
  add_source_lists pcre2
  rm -rf "$build/pcre2-src"
  mkdir -p "$build/pcre2-src"
  for version in $(apt-cache showsrc pcre2 | sed -n 's/^Version: //p' | sort -rV); do
    (cd "$build/pcre2-src" && apt-get source -qq "pcre2=$version" >/dev/null 2>&1) && break
  done
  source_dir=$(find "$PWD/$build/pcre2-src" -mindepth 1 -maxdepth 1 -type d -name 'pcre2-*' | head -1)
  cmake -S "$source_dir" -B "$build/pcre2-src/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON -DPCRE2_BUILD_PCRE2_8=ON \
    -DPCRE2_BUILD_PCRE2_16=OFF -DPCRE2_BUILD_PCRE2_32=OFF -DPCRE2_SUPPORT_UNICODE=ON \
    -DPCRE2_SUPPORT_JIT=OFF -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_BUILD_TESTS=OFF \
    -DCMAKE_C_FLAGS="-w" -DCMAKE_INSTALL_PREFIX="$deps" >/dev/null
  cmake --build "$build/pcre2-src/build" --target pcre2-8-static -j2 >/dev/null
  mkdir -p "$deps/lib" "$deps/include"
  cp "$build/pcre2-src/build/libpcre2-8.a" "$deps/lib/"
  cp "$build/pcre2-src/build/pcre2.h" "$deps/include/"
fi
# toml++ and nlohmann's JSON are used in their header-only forms: their headers beside
# libxml2's.
if [ ! -d "$deps/include/toml++" ]; then
  mkdir -p "$deps/include"
  cp -r /usr/include/toml++ "$deps/include/"
fi
if [ ! -d "$deps/include/nlohmann" ]; then
  mkdir -p "$deps/include"
  cp -r /usr/include/nlohmann "$deps/include/"
fi

# Optimised as the Linux build (-O2), but without debug information: nothing reads it (the
# packed programs are stripped, the suites run under Wine without a debugger), and writing it
# costs about a third more compile time and large objects to link.
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DCUIJIAN_WINDOWS_DEPS="$deps" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
  -DCUIJIAN_BUILD_APP=ON -DCUIJIAN_BUILD_BENCH=OFF -DCUIJIAN_BUILD_FUZZ=OFF \
  "$@"
cmake --build "$build" -j2

# Only the system's own DLLs may remain: the programs run on a bare Windows.
allowed='^(kernel32|user32|gdi32|advapi32|shell32|ole32|comctl32|ws2_32|wininet|normaliz|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+)\.dll$'
for program in "$build"/cuijian.exe "$build"/cuijian-cli.exe; do
  while read -r dll; do
    if ! grep -qiE "$allowed" <<<"$dll"; then
      echo "$program needs $dll, which Windows does not provide" >&2
      exit 1
    fi
  done < <(x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/.*DLL Name: //p')
done

# The package: the programs, their message catalogs (locale\LANG\LC_MESSAGES\cuijian.mo, where
# the CLI looks beside itself) and a short README.
package="$build/package"
rm -rf "$package" "$build/cuijian-windows.zip"
mkdir -p "$package"
cp "$build"/cuijian.exe "$build"/cuijian-cli.exe "$package/"
x86_64-w64-mingw32-strip "$package"/*.exe
cp -r "$build"/locale "$package/"
version=$(sed -n 's/^project(cuijian VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
sed "s/@VERSION@/$version/" tools/windows-readme.txt | sed 's/$/\r/' >"$package/README.txt"
(cd "$package" && zip -q -X -r ../cuijian-windows.zip ./*)
echo "Built $build/cuijian.exe, $build/cuijian-cli.exe and $build/cuijian-windows.zip"
