#!/usr/bin/env bash
# Runs every benchmark of the tool in one go and writes the figures, each beside its
# peer measured in the same run, to <out>/summary.md (raw results next to it).
#   scripts/bench.sh [out dir]        (default: build-bench/results)
# Builds a Release tree in RIGSCOUT_BENCH_BUILD (default build-bench). Needs inxi, lshw,
# hyperfine and GNU time for the tool comparisons (scripts/deps.sh bench installs them).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${RIGSCOUT_BENCH_BUILD:-$root/build-bench}
out=${1:-$build/results}
mkdir -p "$out"

for tool in hyperfine inxi lshw /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DRIGSCOUT_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target logging_bench compat_bench probes_bench rigscout rigscoutgui \
  rigscout_startup_probe

gbench() {  # gbench <name> <program>: Google Benchmark results as JSON
  echo "== $1" >&2
  "$2" --benchmark_format=json --benchmark_out="$out/$1.json" --benchmark_out_format=json >/dev/null
}
echo "== logging, as found and with two busy loops" >&2
bash "$root/bench/logging/run.sh" "$build" "$out"
gbench compat "$build/bench/compat/compat_bench"
gbench probes "$build/bench/probes/probes_bench"

echo "== rigscout vs inxi -b vs lshw -short" >&2
# rigscout exits with its verdict (0-3), which hyperfine must not take for a failure.
hyperfine --warmup 3 --min-runs 20 -N -i --style none --export-json "$out/tools.json" \
  "$build/app/rigscout" "inxi -b" "lshw -short" >/dev/null

# The window: process start to the splash page painted (bench/ui's start-up probe: the
# entry point's steps, then exit at the first paint), beside a bare start of the same
# program that only prints its version; then whole unattended mock runs (the eight-second
# animation included) with their peak memory.
echo "== rigscoutgui" >&2
gui="$build/app/rigscoutgui"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export QT_QPA_PLATFORM=offscreen
(cd "$tmp" && TMPDIR="$tmp" hyperfine -N --warmup 3 --runs 30 --style none --export-json "$out/gui-start.json" \
  "$build/bench/ui/rigscout_startup_probe --noupdatecheck" "$gui --version" >/dev/null)
: >"$out/gui-unattended.txt"
for i in 1 2 3 4 5; do
  mkdir -p "$tmp/run$i"
  (cd "$tmp/run$i" && TMPDIR="$tmp/run$i" /usr/bin/time -f '%e %M' -o "$tmp/run$i/time" \
    "$gui" --mock "$root/examples/recommended-desktop.json" --noupdatecheck --autostart --exitwhendone \
    --jsonout "$tmp/run$i/out.json" >/dev/null 2>&1)
  cat "$tmp/run$i/time" >>"$out/gui-unattended.txt"
done

# Many machines at once: --fleet over 10,000 generated results files beside cat, a
# Python json.load loop and --compare-db over the same files, as found and again with
# two busy loops.
echo "== rigscout --fleet vs cat vs python vs rigscout --compare-db" >&2
bash "$root/bench/fleet/run.sh" "$build" "$out" >/dev/null
RIGSCOUT_BENCH_BUSY=1 bash "$root/bench/fleet/run.sh" "$build" "$out" >/dev/null
# --fleet at 10^4 and 10^5 report files, of 1,000 computers and of as many as files.
echo "== rigscout --fleet at scale" >&2
bash "$root/bench/fleet/scale.sh" "$build" "$out" >/dev/null

python3 "$root/scripts/bench_summary.py" "$out" >"$out/summary.md"
printf '\n' >>"$out/summary.md"
cat "$out/fleet-scale.md" >>"$out/summary.md"
cat "$out/summary.md"
