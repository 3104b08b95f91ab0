#!/usr/bin/env bash
# The Windows probes on machines Wine is told to be (configured_machines.py): Windows
# versions, graphics adapters and USB controllers, each machine probed by rigscout.exe (and
# rigscoutgui.exe when the build has it) and judged again by the Linux checker.
#
#   configured_machines.sh WINDOWS_BUILD LINUX_BUILD WINEPREFIX [--only NAME...] [--markdown FILE]
#
# WINDOWS_BUILD is one architecture's build folder, WINEPREFIX the script's own prefix
# (created when missing). Starts a virtual display when DISPLAY is not set. WINE and
# WINESERVER replace the wine commands, for example with a wrapper that runs another Wine.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 3 ] || { sed -n '2,11p' "$0" >&2; exit 64; }
build=$1 linux=$2 prefix=$3
shift 3
xvfb_pid=""
cleanup() { [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  # shellcheck source=../lib/wine.sh
  . "$here/../lib/wine.sh"
  start_xvfb 90 130 1920x1200 /dev/null
fi
python3 "$here/configured_machines.py" --build "$build" --linux "$linux" --prefix "$prefix" "$@"
