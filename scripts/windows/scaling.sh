#!/usr/bin/env bash
# Display scaling as Windows does it, under Wine: the scale comes from the desktop's dpi
# (Wine's LogPixels), not from QT_ variables. At each dpi, on a virtual screen large
# enough for the window at 200 %:
#   ui_hidpi_tests.exe     the window is 514 x 770 times the scale (1 px either way) and
#                          wholly on the screen, the @2x images drawn, and the title bar,
#                          the result rows and the scroll area answer mouse and keyboard
#                          input sent through the system at device pixels;
#   ui_text_fit_tests.exe  every text of every page fits its place, in en, fr and de;
#   ui_tests.exe           one focus mark per control (FocusMarkTest.*);
# then at 192 dpi on a 1366 x 768 screen, the window at the largest scale that fits.
#
#   scaling.sh BUILD [DPI...]
#
# BUILD is a Windows build folder with its tests (build/windows/x86_64); DPI is one of 96,
# 120, 144, 192 (100 to 200 %), all four when none is given. wine and wineserver are taken
# from PATH, so a caller's wrappers (prove.sh i686) apply. The script makes its own Wine
# prefix (BUILD/wineprefix-scaling) and virtual displays, and stops them.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=../lib/processes.sh
. "$root/scripts/lib/processes.sh"
# shellcheck source=../lib/wine.sh
. "$root/scripts/lib/wine.sh"
build=${1:?usage: scaling.sh BUILD [DPI...]}
shift
build=$(cd "$build" && pwd)
dpis=("$@")
[ ${#dpis[@]} -gt 0 ] || dpis=(96 120 144 192)
for exe in ui_hidpi_tests.exe ui_text_fit_tests.exe ui_tests.exe; do
  [ -f "$build/tests/ui/$exe" ] || { echo "scaling: no tests/ui/$exe in $build" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/rigscout-scaling-XXXXXX")
export WINEPREFIX=$build/wineprefix-scaling WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=${WINEARCH:-win64}
xvfb_pid=""
stop_display() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  xvfb_pid=""
}
cleanup() {
  stop_display
  rm -rf "$work"
}
trap cleanup EXIT

# A Wine session keeps the monitors of the display it started on: each screen size gets a
# display and a server session of its own.
start_display() { # WIDTHxHEIGHT
  stop_display
  start_xvfb 131 170 "$1" "$work/xvfb-$1.log"
}

start_display 2560x1800
new_wine_prefix "$work/wineboot.log"

failures=0
rc=""
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# run_test LOG [NAME=VALUE...] PROGRAM ARGS...: a test program of tests/ui in its folder,
# as ctest starts it, with the given variables; sets $rc.
run_test() {
  local log=$1 vars=()
  shift
  while [[ "$1" == *=* ]]; do
    vars+=("$1")
    shift
  done
  (cd "$build/tests/ui" && exec env RIGSCOUT_SOURCE_DIR="$root" LANG=C.UTF-8 "${vars[@]}" wine "$@") >"$log" 2>&1 &
  wait_or_stop $! 900
  # Windows programs end their lines with CR LF.
  sed -i 's/\r$//' "$log"
}
show_failures() { grep -E '^[A-Za-z]+Screen|misfits in|Failure|Which is|Expected|^\[  FAILED  \]' "$1" >&2 || tail -n 30 "$1" >&2; }

use_dpi() { # DPI: every process reads the scale when it starts, so a new server session
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w
}

# The window's size in device pixels at a scale, as Qt rounds it.
device_size() { awk -v s="$1" 'BEGIN { printf "%dx%d", int(514 * s + 0.5), int(770 * s + 0.5) }'; }

hidpi() { # LABEL EXPECTED_SIZE
  local log=$work/hidpi-$1.log
  run_test "$log" RIGSCOUT_EXPECTED_DEVICE_SIZE="$2" ./ui_hidpi_tests.exe
  if [ "$rc" = 0 ]; then
    echo "ok: $1: window $2 device pixels, wholly on the screen; images, title bar, rows and scrolling"
  else
    fail "$1: the window under scaling (exit $rc)"
    show_failures "$log"
  fi
}

for dpi in "${dpis[@]}"; do
  use_dpi "$dpi"
  scale=$(awk -v d="$dpi" 'BEGIN { printf "%g", d / 96 }')
  hidpi "$dpi dpi" "$(device_size "$scale")"

  log=$work/text-fit-$dpi.log
  run_test "$log" ./ui_text_fit_tests.exe
  found=$(sed -n 's/^Text fit at scale \([0-9.]*\).*/\1/p' "$log" | head -n 1)
  [ "$found" = "$scale" ] || fail "$dpi dpi: the program ran at scale ${found:-?}, not $scale (LogPixels not in effect?)"
  if [ "$rc" = 0 ]; then
    echo "ok: $dpi dpi (scale $found): every text fits, en fr de"
  else
    fail "$dpi dpi (scale ${found:-?}): texts that do not fit (exit $rc)"
    show_failures "$log"
  fi

  log=$work/focus-$dpi.log
  run_test "$log" ./ui_tests.exe --gtest_filter='FocusMarkTest.*'
  if [ "$rc" = 0 ]; then
    echo "ok: $dpi dpi: one focus mark per control"
  else
    fail "$dpi dpi: focus marks (exit $rc)"
    show_failures "$log"
  fi
done

# 1540 device pixels do not fit in 768: the largest scale that does, in whole hundredths.
start_display 1366x768
use_dpi 192
hidpi "192 dpi on 1366 x 768" "$(device_size "$(awk 'BEGIN { printf "%.2f", int(768 / 770 * 100) / 100 }')")"

[ "$failures" -eq 0 ] || { echo "display scaling under Wine: $failures failures" >&2; exit 1; }
echo "-- display scaling under Wine passed (${dpis[*]} dpi, and 192 dpi on 1366 x 768)"
