#!/usr/bin/env bash
# rigscout from process start to verdict, side by side with inxi -b and lshw -short.
# Usage: bench/probes/compare_tools.sh [build dir]   (default: build). Needs hyperfine, inxi, lshw.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
rigscout="$build/app/rigscout"
[ -x "$rigscout" ] || { echo "no $rigscout: build the rigscout target first" >&2; exit 1; }
for tool in hyperfine inxi lshw; do
  command -v "$tool" >/dev/null || { echo "missing $tool (apt-get install $tool)" >&2; exit 1; }
done
# rigscout exits with its verdict (0-3), which hyperfine must not take for a failure.
hyperfine --warmup 3 --min-runs 20 -N -i \
  --export-markdown "$build/probes-compare.md" \
  "$rigscout" "inxi -b" "lshw -short"
