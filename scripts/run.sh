#!/usr/bin/env bash
# Installs what is missing, builds the tool (Release, in build/) and starts it
# with the options given here.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" build
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DRIGSCOUT_BUILD_TESTS=OFF -DRIGSCOUT_BUILD_BENCH=OFF >/dev/null
cmake --build "$root/build" --target rigscoutgui rigscout -j "$(nproc)" >/dev/null

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: no display found, starting on Qt's offscreen platform" >&2
  export QT_QPA_PLATFORM=offscreen
fi
exec "$root/build/app/rigscoutgui" "$@"
