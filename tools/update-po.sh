#!/usr/bin/env bash
# Extracts the CLI's messages into po/cuijian.pot (every Tr and TrNoop in cli/, and the English
# words of the failure reasons' table) and merges each po/LANG.po with it; the new or changed
# messages then wait there for their translation (tools/check-po.sh fails until they have one).
# Usage: tools/update-po.sh [--pot-to FILE]   (--pot-to writes the template there and merges
# nothing: tools/check-po.sh compares it with po/cuijian.pot)
set -euo pipefail
cd "$(dirname "$0")/.."
pot=po/cuijian.pot
merge=true
if [[ "${1:-}" == "--pot-to" ]]; then
  pot="$2"
  merge=false
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

common=(--from-code=UTF-8 --add-location=file --package-name=cuijian --no-wrap
        --copyright-holder="the cuijian authors" --msgid-bugs-address="cuijian")
mapfile -t sources < <(find cli -name '*.cpp' | LC_ALL=C sort)
xgettext "${common[@]}" --language=C++ --keyword --keyword=Tr --keyword=TrNoop \
  -o "$work/cli.pot" "${sources[@]}"
# The table of failure words holds each reason in English and in Chinese, unmarked: every string
# is taken, then only those in English (printable ASCII with a letter) are kept.
xgettext "${common[@]}" --language=C++ --extract-all -o "$work/all_reasons.pot" \
  engine/job/failure_reasons.cpp 2>/dev/null
LC_ALL=C.UTF-8 msggrep --invert-match -K -E -e '[^ -~]' -e '^[^A-Za-z]*$' \
  -o "$work/reasons.pot" "$work/all_reasons.pot"
msgcat --no-wrap --add-location=file --use-first -o "$work/all.pot" \
  "$work/cli.pot" "$work/reasons.pot"
# The catalog's header comes from the first template, its creation date aside, so that an
# unchanged set of messages gives an unchanged file.
sed -e '/^"POT-Creation-Date: /d' "$work/all.pot" > "$pot"

if $merge; then
  for po in po/*.po; do
    msgmerge --quiet --update --backup=none --no-wrap --add-location=file "$po" "$pot"
  done
fi
