#!/usr/bin/env bash
# Speed and memory of the GUI program (Release build):
#   1. process start to the splash page painted (target <= 300 ms), hyperfine;
#   2. a full unattended mock run, --autostart --exitwhendone (target <= 8.3 s wall,
#      the animation alone is 8 s) and its peak memory (target <= 80 MB), /usr/bin/time.
#
#   bench/ui/run.sh [build directory]      (default: build-bench)
# Run it on an otherwise idle machine: the animation's timer slips when the
# interface thread has to wait for a processor.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build-bench}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target rigscoutgui rigscout_startup_probe -j "$(nproc)" >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/rigscout-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen TMPDIR="$work"
cd "$work"

echo "== process start to splash page painted"
hyperfine -N --warmup 3 --runs 30 --style basic "$build/bench/ui/rigscout_startup_probe --noupdatecheck"

echo "== unattended mock run (recommended-desktop.json), 5 runs"
for i in 1 2 3 4 5; do
  /usr/bin/time -f "wall %e s  peak RSS %M KB" "$build/app/rigscoutgui" \
    --mock "$root/examples/recommended-desktop.json" --noupdatecheck --autostart --exitwhendone \
    --jsonout "$work/out.json" 2>&1 | grep '^wall'
done
