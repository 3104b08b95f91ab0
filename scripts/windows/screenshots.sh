#!/usr/bin/env bash
# Every page of the window as Wine shows the Windows program: splash, testing, results
# (pass, fail, minimum), network error, update and information at 100 %, and the passing
# results at 200 % (LogPixels 192), taken from the screen by the real window's own run
# (tools/flow-screenshots, --screen), into docs/screenshots/NAME-*.png.
#
#   screenshots.sh BUILD NAME        e.g. build/windows/x86_64 windows
#
# wine and wineserver are taken from PATH, so a caller's wrappers (prove.sh i686) apply;
# the script makes its own Wine prefix (BUILD/wineprefix-screenshots) and display.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=../lib/wine.sh
. "$root/scripts/lib/wine.sh"
build=$(cd "${1:?usage: screenshots.sh BUILD NAME}" && pwd)
name=${2:?usage: screenshots.sh BUILD NAME}
out=$root/docs/screenshots
cmake --build "$build" --target rigscout_flow_screenshots -j "${RIGSCOUT_JOBS:-$(nproc)}" >/dev/null
program=$build/tools/rigscout_flow_screenshots.exe
# Inside the build folder, which a caller's Wine sees at the same path.
work=$(mktemp -d "$build/screenshots-XXXXXX")
export WINEPREFIX=$build/wineprefix-screenshots WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=${WINEARCH:-win64}
xvfb_pid=""
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
start_xvfb 171 210 2560x1800 "$work/xvfb.log"
new_wine_prefix "$work/wineboot.log"

run_at() { # DPI: every page, from the screen, into $work/DPI
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w
  mkdir -p "$work/$1"
  # Mock runs look for a database in the working directory; this one has none.
  (cd "$work/$1" && LANG=C.UTF-8 wine "$program" --screen --no-saved-page "$work/$1" "$root/examples") >"$work/$1.log" 2>&1 || {
    tr -d '\r' <"$work/$1.log" >&2
    echo "screenshots: the window's run at $1 dpi failed" >&2
    exit 1
  }
}

run_at 96
for page in 1-splash 2-testing 3-results-pass 4-results-fail 4-results-minimum 5-network-error 6-update 8-info; do
  cp "$work/96/flow-$page.png" "$out/$name-$page.png"
done
run_at 192
cp "$work/192/flow-3-results-pass.png" "$out/$name-3-results-pass@2x.png"
echo "wrote $out/$name-*.png"
