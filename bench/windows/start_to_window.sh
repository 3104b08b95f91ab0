#!/usr/bin/env bash
# Start-to-window time under Wine: rigscoutgui.exe to its splash page beside a bare Qt
# Widgets program (the floor of a static Qt program under Wine), with a persistent
# wineserver, on a virtual display. Prints min / median / max of RUNS starts each,
# quiet and with both cores busy.
#   start_to_window.sh [RUNS]      (the x86_64 build in build/windows/x86_64)
# A display lock left by a killed run is cleared first.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-7}
build=${RIGSCOUT_WINDOWS_BUILD:-$root/build/windows}/x86_64
cmake --build "$build" --target rigscoutgui wine_floor_window -j "$(nproc)" >/dev/null
work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
[ -e /tmp/.X77-lock ] && ! kill -0 "$(tr -d ' ' </tmp/.X77-lock)" 2>/dev/null && rm -f /tmp/.X77-lock /tmp/.X11-unix/X77
Xvfb :77 -screen 0 1920x1200x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=:77
load_pids=()
cleanup() {
  [ ${#load_pids[@]} -gt 0 ] && kill "${load_pids[@]}" 2>/dev/null
  wineserver -k >/dev/null 2>&1 || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
sleep 1
wineboot --init >/dev/null 2>&1
wineserver -w
wineserver -p >/dev/null 2>&1
cp "$root/ui/resources/Compatibility.json" "$work/"

# Seconds from start until a window of that title is on the screen.
time_to_window() {
  local title=$1 exe=$2
  shift 2
  local t0 t1
  t0=$(date +%s.%N)
  (cd "$work" && exec wine "$exe" "$@") >/dev/null 2>&1 &
  local pid=$!
  until xwininfo -root -tree 2>/dev/null | grep -q "\"$title\""; do sleep 0.01; done
  t1=$(date +%s.%N)
  kill "$pid" 2>/dev/null
  wine taskkill /f /im "$(basename "$exe")" >/dev/null 2>&1 || true
  wait "$pid" 2>/dev/null || true
  awk "BEGIN { print $t1 - $t0 }"
}

summary() { sort -n | awk '{v[NR]=$1} END {printf "min %.2f s  median %.2f s  max %.2f s\n", v[1], v[int((NR+1)/2)], v[NR]}'; }

measure() {
  local label=$1
  for which in bare rigscoutgui; do
    for _ in $(seq "$runs"); do
      if [ "$which" = bare ]; then
        time_to_window "Bare Qt window" "$build/bench/windows/wine_floor_window.exe"
      else
        time_to_window "Halvex Compatibility Check" "$build/app/rigscoutgui.exe" --noupdatecheck
      fi
    done | summary | sed "s/^/$label  $(printf '%-12s' "$which")  /"
  done
}

# One warm-up start of each, so both meet the same file cache.
time_to_window "Bare Qt window" "$build/bench/windows/wine_floor_window.exe" >/dev/null
time_to_window "Halvex Compatibility Check" "$build/app/rigscoutgui.exe" --noupdatecheck >/dev/null
measure quiet
for _ in $(seq "$(nproc)"); do (while :; do :; done) & load_pids+=($!); done
measure busy
