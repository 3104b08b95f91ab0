#!/usr/bin/env bash
# Installs what is missing, builds the tool (Release, in build/ or $RIGSCOUT_BUILD_DIR)
# and starts the window with the options given here. Without a display and without
# options the window would wait on a splash page nobody can see, so the command-line
# checker runs instead and its exit code is this script's.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${RIGSCOUT_BUILD_DIR:-$root/build}"
"$root/scripts/deps.sh" build
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DRIGSCOUT_BUILD_TESTS=OFF -DRIGSCOUT_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target rigscoutgui rigscout -j "$(nproc)" >/dev/null

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  if [ $# -eq 0 ]; then
    rc=0
    "$build/app/rigscout" || rc=$?
    echo "run.sh: without a display this ran the command-line checker rigscout on this machine;" \
      "give options to start the window offscreen instead" >&2
    exit "$rc"
  fi
  echo "run.sh: no display found, starting on Qt's offscreen platform" >&2
  export QT_QPA_PLATFORM=offscreen
fi
exec "$build/app/rigscoutgui" "$@"
