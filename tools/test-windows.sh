#!/usr/bin/env bash
# Runs the Windows test programs of build-windows/ (made by tools/build-windows.sh) under Wine;
# the window's tests get a display (a private Xvfb when none is set).
# Usage: tools/test-windows.sh [GoogleTest options, e.g. --gtest_filter=...]
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=tools/wine-session.sh
source tools/wine-session.sh

mapfile -t suites < <(find "$build/tests" -name '*_tests.exe' | sort)
if [ ${#suites[@]} -eq 0 ]; then
  echo "No test programs in $build/tests: run tools/build-windows.sh first" >&2
  exit 1
fi

# The known gaps of the Windows build under Wine (tests/wine_gaps.txt), left out and named.
gaps_file=tests/wine_gaps.txt
left_out() {
  grep -v '^#' "$gaps_file" | awk -v suite="$1" '$1 == suite { print $2 }' | paste -sd: -
}

failed=()
for suite in "${suites[@]}"; do
  name=$(basename "$suite" .exe)
  echo "=== $name"
  filter=()
  gaps=$(left_out "$name")
  if [ -n "$gaps" ]; then
    echo "=== $name: left out as known gaps: $gaps"
    filter=("--gtest_filter=-$gaps")
  fi
  start=$SECONDS
  # The programs run in their own folder, as the Linux suites do.
  if (cd "$(dirname "$suite")" && wine "$suite" --gtest_brief=1 "${filter[@]}" "$@"); then
    echo "=== $name passed in $((SECONDS - start)) s"
  else
    echo "=== $name FAILED"
    failed+=("$name")
  fi
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "Failed under Wine: ${failed[*]}" >&2
  exit 1
fi
echo "All ${#suites[@]} Windows test programs passed under Wine"
