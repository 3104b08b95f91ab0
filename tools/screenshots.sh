#!/usr/bin/env bash
# Renders every page of the main window (514 x 770, offscreen) in English and German
# into docs/screenshots/, with representative texts from the catalogues.
#
#   tools/screenshots.sh [build directory]      (default: build-screenshots)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-screenshots}
out=$root/docs/screenshots

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target rigscout_screenshots -j "$(nproc)"
mkdir -p "$out"
QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 "$build/tools/rigscout_screenshots" "$out" en de
