# Shared by the scripts that run the Windows programs under Wine: a virtual display and a
# fresh Wine prefix. Source it; wine and wineserver come from PATH, so a caller's
# wrappers (the i686 root's) apply.

# start_xvfb FIRST LAST WIDTHxHEIGHT LOG: an Xvfb on the first free display number of
# FIRST..LAST (each script keeps its own range, so they can run side by side); sets
# xvfb_pid and exports DISPLAY once the display takes connections.
start_xvfb() {
  local display
  for display in $(seq "$1" "$2"); do
    [ -e "/tmp/.X$display-lock" ] || break
  done
  Xvfb ":$display" -screen 0 "${3}x24" -nolisten tcp >"$4" 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$display"
  for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.05; done
}

# new_wine_prefix LOG: $WINEPREFIX made afresh, in which a crashing program ends instead
# of waiting in Wine's debugger.
new_wine_prefix() {
  rm -rf "$WINEPREFIX"
  wine wineboot --init >"$1" 2>&1
  wineserver -w
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ /d '' /f \
    >/dev/null 2>&1 || true
}
