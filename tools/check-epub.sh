#!/usr/bin/env bash
# Makes EPUB books with the default build's cuijian-cli (build/cli/cuijian-cli --format epub) from
# the loopback sites of build/tests/serve_book and checks each: as a zip with unzip -t, what it
# holds with tools/check_epub_book.py (title, author, cover, every chapter in order, no page
# markup), and at the end all of them with epubcheck, two at a time:
#   utf8       the common template in UTF-8 pages, no details
#   gbk        the same chapters in GBK pages, with author, description, category, status and a
#              JPEG cover; its chapters' texts must equal the UTF-8 book's
#   own        our own site's markup (its index address with --site-base)
#   details    UTF-8 pages with all details and a PNG cover
#   escapes    titles, texts and details full of what XML must escape
#   htmlcover  a cover address that answers HTML: the book has no cover
#   bare       no author, no cover
#   long       a book of 3,000 chapters
#   update     the UTF-8 book again after the site gained 5 chapters, with --update
# Fails on any error epubcheck reports, and on any warning not listed in expected_warnings.
# Needs the default build (serve_book and cuijian-cli).
# Usage: tools/check-epub.sh   (KEEP_WORK=1 keeps the books and reports in the temporary folder)
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh epubcheck default-jre-headless unzip

serve_book=$PWD/build/tests/serve_book
cli=$PWD/build/cli/cuijian-cli
epubcheck_jar=/usr/share/java/epubcheck.jar
for program in "$serve_book" "$cli"; do
  if [ ! -x "$program" ]; then
    echo "Missing $program: build the default preset first" >&2
    exit 1
  fi
done
# epubcheck's message ids that may appear as warnings without failing the check; none so far.
expected_warnings='^$'
chapters=30
long_chapters=3000
added=5

work=$(mktemp -d)
inputs=()
finish() {
  for fd in "${inputs[@]}"; do exec {fd}>&-; done
  if [ -n "${KEEP_WORK:-}" ]; then
    echo "kept $work"
  else
    rm -rf "$work"
  fi
}
trap finish EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# Starts serve_book with the given arguments as site $1: it serves until its input closes, which
# happens when this script ends. Its addresses land in $work/$1.address; its input's descriptor
# is the last of $inputs.
start_site() {
  local name=$1
  shift
  mkfifo "$work/$name.input"
  "$serve_book" "$@" <"$work/$name.input" >"$work/$name.address" &
  local fd
  exec {fd}>"$work/$name.input"
  inputs+=("$fd")
  for _ in $(seq 100); do
    [ "$(wc -l <"$work/$name.address")" -ge 2 ] && return 0
    sleep 0.1
  done
  fail "the loopback site $name did not start"
}
# The address that serve_book printed for book $2 of site $1 ("book" and "own": the first two).
address_of() {
  case $2 in
    book) sed -n 1p "$work/$1.address" ;;
    own) sed -n 2p "$work/$1.address" ;;
    *) awk -v name="$2" '$1 == name { print $2 }' "$work/$1.address" ;;
  esac
}

# Downloads into folder $1 with the CLI's further arguments; leaves the single EPUB's path in
# $book_file.
download() {
  local folder=$work/$1
  shift
  mkdir -p "$folder"
  (cd "$folder" && timeout 600 "$cli" --format epub "$@" >"$folder.out" 2>&1) ||
    fail "cuijian-cli --format epub $* ended with code $?: $(tail -3 "$folder.out")"
  mapfile -t found < <(find "$folder" -maxdepth 1 -name '*.epub')
  [ ${#found[@]} -eq 1 ] || fail "cuijian-cli made ${#found[@]} EPUB files in $folder"
  book_file=${found[0]}
}

# Checks book $2 (a short name $1) for its contents (the further arguments are
# tools/check_epub_book.py's options) and keeps a copy for epubcheck.
check_book() {
  local name=$1 file=$2
  shift 2
  echo "=== $name: $(basename "$file") ($(stat -c %s "$file") bytes)"
  # A second zip reader beside Python's: Info-ZIP's test of every entry.
  unzip -tq "$file" >"$work/unzip.out" 2>&1 || fail "$name: unzip -t: $(cat "$work/unzip.out")"
  python3 tools/check_epub_book.py "$file" "$@" || fail "$name: the book's contents"
  mkdir -p "$work/books"
  cp "$file" "$work/books/$name.epub"
}

# Runs epubcheck on every kept book, two at a time: each is a Java program busy for seconds on one
# core, whose CPU time the quick compiler and the serial collector halve; its check of the reading
# order recurses once per link of the contents, so a book of thousands of chapters needs a deep
# stack. Shows every error and warning; fails on errors and on warnings not expected.
run_epubchecks() {
  # shellcheck disable=SC2016 # the quoted script's own arguments
  find "$work/books" -name '*.epub' -print0 | sort -z |
    xargs -0 -P 2 -I{} sh -c 'LC_ALL=C.UTF-8 java -Xss64m -XX:TieredStopAtLevel=1 -XX:+UseSerialGC \
      -jar "$0" "$1" >"$1.report" 2>&1; echo $? >"$1.code"' "$epubcheck_jar" {}
  local errors=0 warnings=0 failed=()
  for book in "$work"/books/*.epub; do
    local report=$book.report found_errors found_warnings unexpected
    found_errors=$(grep -cE '^(ERROR|FATAL)' "$report" || true)
    found_warnings=$(grep -cE '^WARNING' "$report" || true)
    unexpected=$(sed -n 's/^WARNING(\([A-Z]*-[0-9]*\)).*/\1/p' "$report" |
      grep -vcE "$expected_warnings" || true)
    errors=$((errors + found_errors))
    warnings=$((warnings + found_warnings))
    echo "=== epubcheck $(basename "$book"): $found_errors errors, $found_warnings warnings" \
      "(exit code $(cat "$book.code"))"
    { grep -E '^(ERROR|FATAL|WARNING)' "$report" || true; } | head -40 | sed 's/^/  /'
    if [ "$(cat "$book.code")" -ne 0 ] || [ "$found_errors" -ne 0 ] || [ "$unexpected" -ne 0 ]; then
      failed+=("$(basename "$book")")
    fi
    grep -qE 'No errors or warnings detected|Check finished' "$report" ||
      failed+=("$(basename "$book") (no verdict: $(tail -1 "$report"))")
  done
  [ ${#failed[@]} -eq 0 ] || fail "epubcheck: ${failed[*]}"
  echo "=== every EPUB passed epubcheck: $errors errors, $warnings warnings"
}

start_site main "$chapters" --books
main_input=${inputs[-1]}
start_site long "$long_chapters"
main_base=$(address_of main own)
main_base=${main_base%/Own/*}
echo "=== sites at $main_base and $(address_of long book)"

download utf8 "$(address_of main book)"
check_book utf8 "$book_file" --title 测试之书 --chapters "$chapters" --cover none \
  --texts-to "$work/utf8.texts" --text '“引号”与 <尖括号> & 符号。'

download gbk "$(address_of main gbk)"
check_book gbk "$book_file" --title 测试之书 --chapters "$chapters" --author 佚名 \
  --cover image/jpeg --texts-to "$work/gbk.texts"
# The GBK pages hold "?" for the yen sign, which GBK has no form for.
sed 's/¥/?/g' "$work/utf8.texts" | cmp - "$work/gbk.texts" ||
  fail "the GBK site's chapters differ from the UTF-8 site's"

download own --site-base "$main_base" "$(address_of main own)"
check_book own "$book_file" --title Own --chapters 40 --text "Own part 40"

download details "$(address_of main details)"
check_book details "$book_file" --title 有详情的书 --chapters "$chapters" \
  --author 作者甲 --cover image/png

download escapes "$(address_of main escapes)"
check_book escapes "$book_file" --title '转义&<书>]]>"名"' --chapters "$chapters" \
  --cover image/png --text 'a & b < c > d "e"' --text ']]>' \
  --text '<script>alert(1)</script>' --text 'A&B <i>斜</i> ]]> "引"'

download htmlcover "$(address_of main htmlcover)"
check_book htmlcover "$book_file" --title 封面是网页的书 --chapters "$chapters" \
  --author 作者丙 --cover none

download bare "$(address_of main bare)"
check_book bare "$book_file" --title 没有详情的书 --chapters "$chapters" \
  --no-author --cover none

download long "$(address_of long book)"
check_book long "$book_file" --title 测试之书 --chapters "$long_chapters"

# The site gains chapters; the UTF-8 book is brought up to date in its folder.
echo "chapters $((chapters + added))" >&"$main_input"
for _ in $(seq 100); do
  grep -q "^chapters $((chapters + added))$" "$work/main.address" && break
  sleep 0.1
done
grep -q "^chapters $((chapters + added))$" "$work/main.address" ||
  fail "the site did not gain chapters"
download utf8 --update "$(address_of main book)"
check_book update "$book_file" --title 测试之书 \
  --chapters "$((chapters + added))" --text "第$((chapters + added))章的正文"

run_epubchecks
