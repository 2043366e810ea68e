#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds, and runs every test: the plain build,
# with its EPUB books checked by epubcheck (tools/check-epub.sh), then the whole suite under
# AddressSanitizer + UndefinedBehaviorSanitizer, then under ThreadSanitizer, then a short run of
# every fuzz target, then the Windows programs: cross-built, their suites run under Wine, and both
# programs driven from outside as a user would.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
export QT_QPA_PLATFORM=offscreen

echo "=== format"
tools/check_format.sh
tools/check-po.sh

for preset in default asan tsan; do
  echo "=== $preset build"
  # The sanitizer trees (Debug) keep line tables only: their reports still name file and line,
  # and a quarter less debug information is written (about a tenth of their compile time).
  debug_info=()
  [ "$preset" = default ] || debug_info=(-DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1)
  cmake --preset "$preset" "${debug_info[@]}" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset" -j2
  if [ "$preset" = default ]; then
    echo "=== epub"
    tools/check-epub.sh
  fi
done

echo "=== fuzz"
tests/fuzz/run.sh 15

echo "=== windows"
tools/build-windows.sh
tools/test-windows.sh
tools/check-windows-programs.sh
