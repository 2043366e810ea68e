#!/usr/bin/env bash
# Fails when po/cuijian.pot is not what tools/update-po.sh makes of the sources now, or when a
# catalog (po/LANG.po) lacks a message of it, leaves one untranslated or fuzzy, or does not
# compile.
set -euo pipefail
cd "$(dirname "$0")/.."
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0

tools/update-po.sh --pot-to "$work/cuijian.pot"
if ! diff -u po/cuijian.pot "$work/cuijian.pot" > "$work/pot.diff"; then
  echo "po/cuijian.pot is stale: run tools/update-po.sh" >&2
  cat "$work/pot.diff" >&2
  status=1
fi

for po in po/*.po; do
  if ! msgcmp "$po" po/cuijian.pot; then
    echo "$po lacks messages of po/cuijian.pot: run tools/update-po.sh and translate them" >&2
    status=1
  fi
  untranslated="$(msgattrib --untranslated --no-obsolete "$po" | grep -c '^msgid ' || true)"
  fuzzy="$(msgattrib --only-fuzzy --no-obsolete "$po" | grep -c '^msgid ' || true)"
  # msgattrib's output, when not empty, begins with the header, which is one msgid more.
  if [[ "$untranslated" -gt 1 || "$fuzzy" -gt 1 ]]; then
    echo "$po: untranslated or fuzzy messages:" >&2
    msgattrib --untranslated --no-obsolete "$po" | tail -n +3 >&2
    msgattrib --only-fuzzy --no-obsolete "$po" | tail -n +3 >&2
    status=1
  fi
  if ! msgfmt --check --output-file=/dev/null "$po"; then
    echo "$po does not compile" >&2
    status=1
  fi
done
exit $status
