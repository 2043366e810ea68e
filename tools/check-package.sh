#!/usr/bin/env bash
# Checks the Debian package as a user gets it (CI only: it takes minutes and needs root):
#  1. makes the package from the default build (build/, built and tested by tools/test.sh), so
#     that the packed programs are the tested ones, and checks its contents, its version against
#     packaging/changelog.Debian, its desktop entry with desktop-file-validate and the whole
#     package with lintian (no errors; overrides are not honoured);
#  2. makes a clean minimal Debian 12 root with mmdebstrap (variant apt, from the host's Debian
#     apt sources), installs the package there with apt and its dependencies, and runs there, in
#     no locale: `cuijian-cli --version`, `cuijian --version` and a download of the book that
#     build/tests/serve_book serves on a loopback port (the root shares the host's network); the
#     book must equal, byte for byte, the one build/cli/cuijian-cli makes of it.
# Nothing is kept between runs: the root is made afresh in a temporary folder and removed.
# Usage: tools/check-package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh lintian desktop-file-utils mmdebstrap mount dpkg-dev file

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
serve_book=$PWD/build/tests/serve_book
build_cli=$PWD/build/cli/cuijian-cli
for program in "$serve_book" "$build_cli"; do
  if [ ! -x "$program" ]; then
    echo "Missing $program: build the default preset first" >&2
    exit 1
  fi
done

work=$(mktemp -d)
site_input=""
finish() {
  [ -n "$site_input" ] && exec {site_input}>&-
  rm -rf "$work"
}
trap finish EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

echo "=== package"
package=$(tools/make-package.sh build | tail -1)
package=$(realpath "$package")
version=$(dpkg-deb -f "$package" Version)
program_version=${version%-*}
echo "=== $package"
[ "$version" = "$(dpkg-parsechangelog -l packaging/changelog.Debian -S Version)" ] ||
  fail "the package's version $version is not the newest one of packaging/changelog.Debian"
dpkg-deb -x "$package" "$work/unpacked"
for file in usr/bin/cuijian usr/bin/cuijian-cli usr/share/applications/cuijian.desktop \
  usr/share/man/man1/cuijian-cli.1.gz usr/share/man/man1/cuijian.1.gz \
  usr/share/doc/cuijian/copyright usr/share/doc/cuijian/changelog.Debian.gz \
  usr/share/icons/hicolor/{16x16,22x22,24x24,32x32,48x48,64x64,128x128,256x256}/apps/cuijian.png; do
  [ -f "$work/unpacked/$file" ] || fail "the package lacks /$file"
done

echo "=== desktop-file-validate"
desktop-file-validate "$work/unpacked/usr/share/applications/cuijian.desktop"

echo "=== lintian"
# As root it only reads the package; --allow-root keeps it from warning about that.
allow_root=()
[ "$(id -u)" -ne 0 ] || allow_root=(--allow-root)
lintian "${allow_root[@]}" --no-override --fail-on error "$package" ||
  fail "lintian found errors in the package"

echo "=== site"
# The site serves until its input closes, which happens when this script ends.
mkfifo "$work/site-input"
"$serve_book" 20 <"$work/site-input" >"$work/site-address" &
exec {site_input}>"$work/site-input"
for _ in $(seq 100); do
  [ -s "$work/site-address" ] && break
  sleep 0.1
done
address=$(sed -n 1p "$work/site-address")
[ -n "$address" ] || fail "the loopback site did not start"
book_name="测试之书.txt"
mkdir "$work/reference"
(cd "$work/reference" && "$build_cli" "$address" >/dev/null) ||
  fail "build/cli/cuijian-cli could not download the book"

# The host's Debian 12 sources, as one-line entries; mmdebstrap's own choice when there are none.
# shellcheck disable=SC2016 # apt's own $(FIELD) placeholders
mapfile -t sources < <(
  apt-get indextargets --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' 'Identifier: Packages' |
    awk '$2 ~ /^bookworm(-updates|-security)?$/' | sort -u |
    awk '{ key = $1 " " $2; parts[key] = parts[key] " " $3 } END { for (key in parts) print "deb " key parts[key] }'
)

# Runs in the new root's customize phase, with the root's path as $1: installs the package and
# runs the programs there with an empty environment (no locale, no display).
cp "$package" "$work/cuijian.deb"
cat >"$work/in-root.sh" <<SCRIPT
#!/bin/sh
set -eu
root=\$1
run() { chroot "\$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin "\$@"; }
cp "$work/cuijian.deb" "\$root/tmp/cuijian.deb"
echo "=== apt install ./cuijian.deb"
run sh -c 'cd /tmp && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends ./cuijian.deb' \
  >"$work/apt.log" || { cat "$work/apt.log"; exit 1; }
grep -E '^(Setting up|Unpacking) ' "$work/apt.log" | wc -l | sed 's/^/packages installed: /'
echo "=== cuijian-cli --version"
run cuijian-cli --version | tee "$work/cli-version"
grep -qF "$program_version" "$work/cli-version" || { echo "cuijian-cli --version does not say $program_version" >&2; exit 1; }
echo "=== cuijian --version"
run timeout 20 cuijian --version | tee "$work/window-version"
grep -qF "$program_version" "$work/window-version" || { echo "cuijian --version does not say $program_version" >&2; exit 1; }
echo "=== cuijian-cli downloads a book"
mkdir -p "\$root/tmp/books"
run sh -c 'cd /tmp/books && cuijian-cli "$address"' >"$work/download.log"
tail -1 "$work/download.log"
cmp "$work/reference/$book_name" "\$root/tmp/books/$book_name"
SCRIPT
chmod +x "$work/in-root.sh"

echo "=== clean Debian 12 root"
start=$SECONDS
"${sudo[@]}" mmdebstrap --mode=root --variant=apt --format=null --aptopt='Acquire::Retries "3"' \
  --customize-hook="$work/in-root.sh" bookworm /dev/null "${sources[@]}" ||
  fail "the package did not install or run in a clean Debian 12 root"
echo "=== the package installs and runs in a clean Debian 12 root ($((SECONDS - start)) s)"
