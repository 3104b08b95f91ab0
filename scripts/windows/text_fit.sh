#!/usr/bin/env bash
# Windows font rendering under Wine at each display scale: every text of every page
# fits its place in en, fr and de (ui_text_fit_tests.exe), and a focused control shows
# the style sheet's outline only (ui_tests.exe, FocusMarkTest.*).
#
#   text_fit.sh [--wine CMD] BUILD [DPI...]
#
# BUILD is a Windows build folder with its tests (build/windows/x86_64); DPI is the Wine
# desktop's LogPixels, 96 120 144 192 (100 to 200 %) when none is given. CMD runs a
# Windows program (default: $WINE, else wine); wineserver is taken from PATH, so a
# caller's wrappers (prove.sh i686) apply. The script makes its own Wine prefix
# (BUILD/wineprefix-text-fit) and its own virtual display, large enough for the window
# at 200 % (on a smaller screen the window is fitted to a smaller scale), and stops both.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=../lib/processes.sh
. "$root/scripts/lib/processes.sh"
wine=${WINE:-wine}
if [ "${1:-}" = --wine ]; then
  wine=${2:?--wine needs a command}
  shift 2
fi
build=${1:?usage: text_fit.sh [--wine CMD] BUILD [DPI...]}
shift
build=$(cd "$build" && pwd)
dpis=("$@")
[ ${#dpis[@]} -gt 0 ] || dpis=(96 120 144 192)
for exe in tests/ui/ui_text_fit_tests.exe tests/ui/ui_tests.exe; do
  [ -f "$build/$exe" ] || { echo "text_fit: no $exe in $build" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/rigscout-text-fit-XXXXXX")
export WINEPREFIX=$build/wineprefix-text-fit WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=${WINEARCH:-win64}
xvfb_pid=""
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
for display in $(seq 131 170); do
  [ -e "/tmp/.X$display-lock" ] || break
done
# 2 x 514 by 2 x 770 must fit, or the window is shown at the largest scale that does.
Xvfb ":$display" -screen 0 2560x1800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=":$display"
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.05; done
rm -rf "$WINEPREFIX"
"$wine" wineboot --init >"$work/wineboot.log" 2>&1
wineserver -w
# A crashing program ends instead of waiting in Wine's debugger.
"$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ /d '' /f \
  >/dev/null 2>&1 || true

failures=0
rc=""
# run_test DIR LOG PROGRAM ARGS...: a test program in its folder, as ctest starts it; sets $rc.
run_test() {
  local dir=$1 log=$2
  shift 2
  (cd "$dir" && exec env RIGSCOUT_SOURCE_DIR="$root" LANG=C.UTF-8 "$wine" "$@") >"$log" 2>&1 &
  wait_or_stop $! 900
  # Windows programs end their lines with CR LF.
  sed -i 's/\r$//' "$log"
}

for dpi in "${dpis[@]}"; do
  # Every process reads the scale when it starts: a new server session after the change.
  "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w
  expected=$(awk -v d="$dpi" 'BEGIN { printf "%g", d / 96 }')
  log=$work/text-fit-$dpi.log
  run_test "$build/tests/ui" "$log" ./ui_text_fit_tests.exe
  fit_rc=$rc
  found=$(sed -n 's/^Text fit at scale \([0-9.]*\).*/\1/p' "$log" | head -n 1)
  if [ "$found" != "$expected" ]; then
    echo "FAIL: $dpi dpi: the program ran at scale ${found:-?}, not $expected (LogPixels not in effect?)" >&2
    failures=$((failures + 1))
  fi
  if [ "$fit_rc" != 0 ]; then
    echo "FAIL: $dpi dpi (scale ${found:-?}): texts that do not fit (exit $fit_rc)" >&2
    grep -E '^[A-Za-z]+Screen|misfits in|^\[  FAILED  \]|Failure' "$log" >&2 || tail -n 30 "$log" >&2
    failures=$((failures + 1))
  else
    echo "ok: $dpi dpi (scale $found): every text fits, en fr de"
  fi
  log=$work/focus-$dpi.log
  run_test "$build/tests/ui" "$log" ./ui_tests.exe --gtest_filter='FocusMarkTest.*'
  if [ "$rc" != 0 ]; then
    echo "FAIL: $dpi dpi: focus marks (exit $rc)" >&2
    grep -E 'Failure|Which is|trace:|focus_mark_test|^\[  FAILED  \]' "$log" >&2 || tail -n 30 "$log" >&2
    failures=$((failures + 1))
  else
    echo "ok: $dpi dpi: one focus mark per control"
  fi
done
[ "$failures" -eq 0 ] || { echo "text fit under Wine: $failures failures" >&2; exit 1; }
echo "-- text fit under Wine passed (${dpis[*]} dpi)"
