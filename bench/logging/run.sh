#!/usr/bin/env bash
# The logger beside spdlog: every logging benchmark once as the machine is found,
# then the accepted-submit pair again with two busy loops that this script starts
# and stops itself, so both figures of a pair always come from the same run.
#   bench/logging/run.sh [build dir] [out dir]    (defaults: build-bench, <build dir>/results)
# Writes logging.json, logging-busy.json and the load each ran under.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build-bench}
out=${2:-$build/results}
bench=$build/bench/logging/logging_bench
[ -x "$bench" ] || { echo "no $bench: build the logging_bench target first" >&2; exit 1; }
mkdir -p "$out"

loads=()
cleanup() {
  for pid in "${loads[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

"$bench" --benchmark_format=json --benchmark_out="$out/logging.json" --benchmark_out_format=json >/dev/null
uptime >"$out/logging-load.txt"

# Two busy loops: on a two-core machine the producer and the worker then share
# their cores with a loop each, as during a build.
for _ in 1 2; do
  sh -c 'while :; do :; done' &
  loads+=($!)
done
"$bench" --benchmark_filter='^BM_(Hvx|Spdlog)_Submit' --benchmark_format=json \
  --benchmark_out="$out/logging-busy.json" --benchmark_out_format=json >/dev/null
# The one-minute load average just after the runs is the load they ran under.
uptime >"$out/logging-load-busy.txt"
cleanup
loads=()
