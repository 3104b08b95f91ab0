#!/usr/bin/env bash
# Screenshots of a run through the real window (splash, testing, results for a
# passing, a failing and a just-sufficient machine, network error, update,
# information) and of the saved results page in headless Chromium, into
# docs/screenshots/flow-*.png; the passing results also at 2x (flow-3-results-pass@2x.png).
#
#   tools/flow-screenshots.sh [build directory]      (default: build-screenshots)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-screenshots}")
out=$root/docs/screenshots
work=$(mktemp -d "${TMPDIR:-/tmp}/rigscout-flow-XXXXXX")
trap 'rm -rf "$work"' EXIT

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target rigscout_flow_screenshots -j "$(nproc)" >/dev/null
mkdir -p "$out"
# Mock runs look for a database in the working directory; the scratch folder has none.
(cd "$work" && TMPDIR="$work" QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 \
  "$build/tools/rigscout_flow_screenshots" "$work" "$root/examples")
cp "$work"/flow-*.png "$out/"
# The passing results again at 200 % display scaling, drawn from the @2x images.
mkdir -p "$work/2x"
(cd "$work" && TMPDIR="$work" QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=2 LANG=C.UTF-8 \
  "$build/tools/rigscout_flow_screenshots" "$work/2x" "$root/examples")
cp "$work/2x/flow-3-results-pass.png" "$out/flow-3-results-pass@2x.png"

chromium --headless --no-sandbox --disable-gpu --disable-background-networking \
  --user-data-dir="$work/profile" --hide-scrollbars --window-size=800,1500 \
  --screenshot="$out/flow-7-saved-page.png" "file://$work/flow-saved-page.html" 2>/dev/null
echo "wrote $out/flow-7-saved-page.png"
