#!/usr/bin/env bash
# Start-to-window time under Wine: rigscoutgui.exe to its splash page beside a bare Qt
# Widgets program (the floor of a static Qt program under Wine), with a persistent
# wineserver, on a virtual display. Prints min / median / max of RUNS starts each,
# quiet and with both cores busy, for each architecture in turn.
#   start_to_window.sh [RUNS] [x86_64|i686 ...]      (default: 7 runs, x86_64)
# i686 runs under the 32-bit Wine of scripts/windows/i386root.sh, through qemu's user-mode
# emulation: its figures show what emulation costs, not a 32-bit Windows' speed.
# A display lock left by a killed run is cleared first.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-7}
shift || true
archs=("$@")
[ ${#archs[@]} -gt 0 ] || archs=(x86_64)
builds=${RIGSCOUT_WINDOWS_BUILD:-$root/build/windows}
work=$(mktemp -d)
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
[ -e /tmp/.X77-lock ] && ! kill -0 "$(tr -d ' ' </tmp/.X77-lock)" 2>/dev/null && rm -f /tmp/.X77-lock /tmp/.X11-unix/X77
Xvfb :77 -screen 0 1920x1200x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=:77
load_pids=()
stop_load() {
  [ ${#load_pids[@]} -eq 0 ] || kill "${load_pids[@]}" 2>/dev/null || true
  load_pids=()
}
cleanup() {
  stop_load
  wineserver -k >/dev/null 2>&1 || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
sleep 1
cp "$root/ui/resources/Compatibility.json" "$work/"
base_path=$PATH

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

measure() { # LABEL
  local label=$1 which
  for which in bare rigscoutgui; do
    for _ in $(seq "$runs"); do
      if [ "$which" = bare ]; then
        time_to_window "Bare Qt window" "$build/bench/windows/wine_floor_window.exe"
      else
        time_to_window "Halvex Compatibility Check" "$build/app/rigscoutgui.exe" --noupdatecheck
      fi
    done | summary | sed "s/^/$(printf '%-7s %-6s %-12s' "$arch" "$label" "$which")  /"
  done
}

for arch in "${archs[@]}"; do
  build=$builds/$arch
  cmake --build "$build" --target rigscoutgui wine_floor_window -j "$(nproc)" >/dev/null
  export PATH=$base_path
  if [ "$arch" = i686 ]; then
    "$root/scripts/windows/i386root.sh" setup
    "$root/scripts/windows/i386root.sh" bin "$work/bin" "$root" "$builds" "$work"
    export PATH=$work/bin:$base_path WINEARCH=win32
  else
    export WINEARCH=win64
  fi
  export WINEPREFIX=$work/prefix-$arch
  wineboot --init >/dev/null 2>&1
  wineserver -w
  wineserver -p >/dev/null 2>&1
  # One warm-up start of each, so both meet the same file cache.
  time_to_window "Bare Qt window" "$build/bench/windows/wine_floor_window.exe" >/dev/null
  time_to_window "Halvex Compatibility Check" "$build/app/rigscoutgui.exe" --noupdatecheck >/dev/null
  measure quiet
  for _ in $(seq "$(nproc)"); do (while :; do :; done) & load_pids+=($!); done
  measure busy
  stop_load
  wineserver -k >/dev/null 2>&1 || true
done
