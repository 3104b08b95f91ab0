#!/usr/bin/env bash
# A short libFuzzer run of every harness in fuzz/ (clang-14, ASan + UBSan + leak checks),
# side by side. Any crash, sanitizer report, leak or failed harness check fails the stage;
# the input that caused it is kept as <work>/<harness>/crash-* (or leak-*, timeout-*).
#   RIGSCOUT_FUZZ_SECONDS  length of each run (default 60)
#   RIGSCOUT_FUZZ_DIR      build folder (default build/fuzz)
#   RIGSCOUT_FUZZ_ONLY     run only this harness (e.g. mock_machine)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${RIGSCOUT_FUZZ_DIR:-$root/build/fuzz}
seconds=${RIGSCOUT_FUZZ_SECONDS:-60}

cmake -S "$root/fuzz" -B "$build" -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"

work="$build/runs"
rm -rf "$work"
mkdir -p "$work"

# Seeds: the hand-made ones in fuzz/corpus plus the sample machines, the golden results
# and the compiled-in database, copied so that libFuzzer only ever writes below $work.
seed() {
  local name=$1
  shift
  mkdir -p "$work/$name/seeds" "$work/$name/corpus"
  cp "$root/fuzz/corpus/$name"/* "$work/$name/seeds/" 2>/dev/null || true
  [ $# -eq 0 ] || cp "$@" "$work/$name/seeds/"
}
seed mock_machine "$root"/examples/*.json "$root"/tests/compat/golden/*.json
seed report_roundtrip "$root"/examples/*.json "$root"/tests/compat/golden/*.json
seed database "$root/ui/resources/Compatibility.json"
seed version_answer

export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1:handle_abort=1"
export LSAN_OPTIONS="suppressions=$root/scripts/sanitizers/lsan-fuzz.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$root/scripts/sanitizers/ubsan.supp"

run() {
  local name=$1 dict=$2 maxlen=$3
  "$build/fuzz_$name" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2560 -max_len="$maxlen" \
    -dict="$root/fuzz/dict/$dict.dict" -artifact_prefix="$work/$name/" -print_final_stats=1 \
    "$work/$name/corpus" "$work/$name/seeds" >"$work/$name/log" 2>&1
}

declare -A pids=()
for run_args in mock_machine:mock_machine:16384 report_roundtrip:mock_machine:16384 \
            database:database:65536 version_answer:version_answer:4096; do
  IFS=: read -r name dict maxlen <<<"$run_args"
  [ -z "${RIGSCOUT_FUZZ_ONLY:-}" ] || [ "$RIGSCOUT_FUZZ_ONLY" = "$name" ] || continue
  run "$name" "$dict" "$maxlen" &
  pids[$name]=$!
done

failed=0
for name in "${!pids[@]}"; do
  if wait "${pids[$name]}"; then
    echo "-- fuzz_$name: $(grep -E '^stat::number_of_executed_units' "$work/$name/log" | awk '{print $2}') runs, no finding"
  else
    failed=1
    echo "-- fuzz_$name FAILED" >&2
    tail -n 60 "$work/$name/log" >&2
    ls "$work/$name"/crash-* "$work/$name"/leak-* "$work/$name"/timeout-* "$work/$name"/oom-* 2>/dev/null >&2 || true
  fi
done
exit $failed
