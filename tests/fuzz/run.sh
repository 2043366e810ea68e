#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzz target for a while on a copy of its seed corpus,
# two targets at a time (CUIJIAN_FUZZ_JOBS).
# Usage: tests/fuzz/run.sh [seconds per target, default 15]
# Exits non-zero on any finding (crash, sanitizer report, broken invariant, hang, leak); the
# input that caused it is kept under build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds="${1:-15}"

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

# Target and the longest input it gets: pages for the decoder and the job, less for the rest.
targets=(
  "text_fuzzer 4096"
  "decode_fuzzer 16384"
  "book_file_name_fuzzer 1024"
  "job_fuzzer 8192"
  "charset_fuzzer 16384"
  "family_page_fuzzer 16384"
  "any_site_job_fuzzer 32768"
  "list_finder_fuzzer 16384"
  "chapter_pages_fuzzer 16384"
  "source_rule_fuzzer 4096"
  "book_source_fuzzer 8192"
)

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
findings="build-fuzz/findings"
mkdir -p "$findings"

# Runs one target for its time on a copy of its corpus; its exit code lands in $work/TARGET.code.
run_target() {
  local target=$1 max_len=$2
  local corpus="$work/$target"
  cp -r "tests/fuzz/corpus/$target" "$corpus"
  local code=0
  "build-fuzz/tests/fuzz/$target" "$corpus" -max_total_time="$seconds" -max_len="$max_len" \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/$target-" >"$work/$target.log" 2>&1 || code=$?
  echo "$code" >"$work/$target.code"
}

# Targets run CUIJIAN_FUZZ_JOBS at a time (2 unless set): each is single-threaded and runs for
# its given time whatever else runs, so two cores finish the list in about half the time.
jobs="${CUIJIAN_FUZZ_JOBS:-2}"
echo "=== ${#targets[@]} targets, ${seconds}s each, $jobs at a time"
running=0
for entry in "${targets[@]}"; do
  read -r target max_len <<<"$entry"
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$target" "$max_len" &
  running=$((running + 1))
done
wait

status=0
for entry in "${targets[@]}"; do
  read -r target _ <<<"$entry"
  echo "=== $target: ${seconds}s"
  if [ "$(cat "$work/$target.code" 2>/dev/null || echo 1)" -ne 0 ]; then
    echo "FINDING in $target (input kept under $findings):"
    tail -n 40 "$work/$target.log"
    status=1
  else
    grep -E '^(Done|stat::number_of_executed_units)' "$work/$target.log" || true
  fi
done
exit "$status"
