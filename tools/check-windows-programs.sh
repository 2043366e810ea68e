#!/usr/bin/env bash
# Drives the Windows programs of build-windows/ from outside, under Wine, as a user would:
#  1. cuijian-cli.exe downloads two books from a loopback site (tests/support/serve_book_main.cpp),
#     one of the common template and one of our own site's markup (with --site-base); each book,
#     its status lines and the exit code must equal, byte for byte, what the Linux cuijian-cli
#     makes of the same site;
#  2. cuijian-cli.exe --format epub downloads the template book and one with author, intro and
#     cover: its status lines and exit code must equal the Linux program's, and its EPUB the
#     Linux program's entry for entry (tools/compare_epubs.py: every chapter, the contents, the
#     title page and the cover byte for byte; the package document and the NCX but for the
#     book's identifier and time of change);
#  3. cuijian.exe --version answers on its standard output without a window;
#  4. cuijian.exe opens on a display, gets the address typed into its box, Tab, Space: the same
#     book must appear next to the program; Esc must then end it with exit code 0.
# Needs the Linux build (build/, the default preset) for serve_book and the reference program.
# Usage: tools/check-windows-programs.sh [--screenshot FILE.png]   (the window, under Wine)
set -euo pipefail
cd "$(dirname "$0")/.."
screenshot=""
if [ "${1:-}" = "--screenshot" ]; then
  if [ -z "${2:-}" ]; then
    echo "usage: tools/check-windows-programs.sh [--screenshot FILE.png]" >&2
    exit 2
  fi
  screenshot=$(realpath -m "$2")
  tools/deps.sh imagemagick
fi

serve_book=$PWD/build/tests/serve_book
linux_cli=$PWD/build/cli/cuijian-cli
for program in "$serve_book" "$linux_cli" build-windows/cuijian.exe build-windows/cuijian-cli.exe; do
  if [ ! -x "$program" ] && [ ! -f "$program" ]; then
    echo "Missing $program: build the default preset and run tools/build-windows.sh first" >&2
    exit 1
  fi
done

# shellcheck source=tools/wine-session.sh
source tools/wine-session.sh
work=$(mktemp -d)
site_input=""
finish() {
  [ -n "$site_input" ] && exec {site_input}>&-
  wine_session_end
  rm -rf "$work"
}
trap finish EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# The site serves until its input closes, which happens when this script ends.
mkfifo "$work/site-input"
"$serve_book" 40 --books <"$work/site-input" >"$work/site-address" &
exec {site_input}>"$work/site-input"
for _ in $(seq 100); do
  [ -s "$work/site-address" ] && break
  sleep 0.1
done
address=$(sed -n 1p "$work/site-address")
own_address=$(sed -n 2p "$work/site-address")
[ -n "$own_address" ] || fail "the loopback site did not start"
site_base=${own_address%/Own/*}
book_name="测试之书.txt"
echo "=== site at $address and $own_address"

# Runs one program in folder $1 with the rest as its arguments; leaves its standard output,
# standard error and exit code in that folder (out, err, code), the book beside them.
run_in() {
  local folder=$1
  shift
  mkdir -p "$folder"
  local code=0
  (cd "$folder" && timeout 120 "$@" >out 2>err) || code=$?
  echo "$code" >"$folder/code"
}

echo "=== cuijian-cli.exe"
cp build-windows/cuijian-cli.exe "$work/"
for book in template own; do
  if [ "$book" = template ]; then
    arguments=("$address")
    file=$book_name
  else
    arguments=(--site-base "$site_base" "$own_address")
    file=Own.txt
  fi
  run_in "$work/linux-$book" "$linux_cli" "${arguments[@]}"
  run_in "$work/cli-$book" wine "$work/cuijian-cli.exe" "${arguments[@]}"
  [ -s "$work/linux-$book/$file" ] || fail "the Linux program made no $book book"
  for part in "$file" out err code; do
    cmp "$work/linux-$book/$part" "$work/cli-$book/$part" ||
      fail "cuijian-cli.exe differs from the Linux program on the $book book: $part"
  done
done
echo "=== cuijian-cli.exe made the same books, status lines and exit codes"

echo "=== cuijian-cli.exe --format epub"
details_address=$(awk '$1 == "details" { print $2 }' "$work/site-address")
[ -n "$details_address" ] || fail "the loopback site serves no book with details"
for book in template details; do
  if [ "$book" = template ]; then
    arguments=(--format epub "$address")
    file=测试之书.epub
  else
    arguments=(--format epub "$details_address")
    file=有详情的书.epub
  fi
  run_in "$work/linux-epub-$book" "$linux_cli" "${arguments[@]}"
  run_in "$work/cli-epub-$book" wine "$work/cuijian-cli.exe" "${arguments[@]}"
  [ -s "$work/linux-epub-$book/$file" ] || fail "the Linux program made no EPUB of the $book book"
  for part in out err code; do
    cmp "$work/linux-epub-$book/$part" "$work/cli-epub-$book/$part" ||
      fail "cuijian-cli.exe --format epub differs from the Linux program on the $book book: $part"
  done
  [ -s "$work/cli-epub-$book/$file" ] || fail "cuijian-cli.exe made no EPUB of the $book book"
  python3 tools/compare_epubs.py "$work/linux-epub-$book/$file" "$work/cli-epub-$book/$file" ||
    fail "cuijian-cli.exe made another EPUB of the $book book than the Linux program"
done
echo "=== cuijian-cli.exe made the same EPUB books, status lines and exit codes"

echo "=== cuijian.exe --version"
version=$(sed -n 's/^project(cuijian VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
answer=$(timeout 60 wine build-windows/cuijian.exe --version | tr -d '\r') ||
  fail "cuijian.exe --version did not end by itself"
[ "$answer" = "cuijian $version" ] || fail "cuijian.exe --version answered \"$answer\""
echo "=== cuijian.exe --version answered \"$answer\""

echo "=== cuijian.exe"
mkdir -p "$work/window"
cp build-windows/cuijian.exe "$work/window/"
# Started from another folder: the book must still land next to the program.
(cd "$work" && exec timeout 180 wine window/cuijian.exe) &
window_program=$!
window=""
for _ in $(seq 300); do
  window=$(xdotool search --onlyvisible --name '^翠简小说下载器$' 2>/dev/null | head -1) || true
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "the window did not appear"
# Xvfb has no window manager: the window is given the keyboard directly. The focus is in the
# address box with its text selected, which the typed address replaces.
xdotool windowfocus --sync "$window"
sleep 0.5
xdotool type --delay 20 "$address"
xdotool key Tab space
for _ in $(seq 600); do
  cmp -s "$work/linux-template/$book_name" "$work/window/$book_name" && break
  sleep 0.1
done
cmp "$work/linux-template/$book_name" "$work/window/$book_name" ||
  fail "the window made no book, or another one than the Linux program"
echo "=== cuijian.exe made the same book"
if [ -n "$screenshot" ]; then
  # The pointer off the window, so that the status line's tooltip is not in the picture.
  xdotool mousemove 0 0
  sleep 1
  import -window "$window" "$screenshot"
  echo "=== screenshot in $screenshot"
fi

xdotool windowfocus --sync "$window"
xdotool key Escape
code=0
wait "$window_program" || code=$?
[ "$code" -eq 0 ] || fail "Esc ended the window program with code $code"
echo "=== Esc closed the window, exit code 0"
