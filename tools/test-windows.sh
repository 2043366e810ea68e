#!/usr/bin/env bash
# Runs the Windows test programs of build-windows/ (made by tools/build-windows.sh) under Wine;
# the window's tests get a display (a private Xvfb when none is set).
# Each suite runs under a time-out (CUIJIAN_WINE_SUITE_SECONDS, 600 s unless set): one that does
# not end in time is ended and counted as failed, so that a hang fails the run instead of holding it.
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

suite_seconds=${CUIJIAN_WINE_SUITE_SECONDS:-600}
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
  code=0
  (cd "$(dirname "$suite")" &&
    timeout --kill-after=10 "$suite_seconds" wine "$suite" --gtest_brief=1 "${filter[@]}" "$@") ||
    code=$?
  if [ "$code" -eq 0 ]; then
    echo "=== $name passed in $((SECONDS - start)) s"
  elif [ "$code" -eq 124 ] || [ "$code" -eq 137 ]; then
    echo "=== $name FAILED: did not end within $suite_seconds s"
    failed+=("$name (time-out)")
    # The Windows process may outlive its ended launcher: the server ends it, and a new one starts.
    wineserver -k 2>/dev/null || true
    timeout 30 wineserver -w 2>/dev/null || true
    wineserver -p 2>/dev/null || true
  else
    echo "=== $name FAILED (exit code $code)"
    failed+=("$name")
  fi
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "Failed under Wine: ${failed[*]}" >&2
  exit 1
fi
echo "All ${#suites[@]} Windows test programs passed under Wine"
