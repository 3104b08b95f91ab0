#!/usr/bin/env bash
# The real rigscoutgui read from outside, as a screen reader reads it: under Xvfb
# with a session bus and the AT-SPI registry, tests/atspi/check_names.py finds the
# window on the accessibility bus, checks that every showing control has a name,
# presses Start, hears the testing progress announced and checks the result rows.
# The build gives the program a telemetry address (a closed local port, never
# reached in a mock run) so that the splash page shows its check box.
# Also usable by hand: RIGSCOUT_ATSPI_BUILD=<dir> keeps the build there.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/rigscout-atspi-XXXXXX")
build="${RIGSCOUT_ATSPI_BUILD:-$work/build}"
trap 'rm -rf "$work"' EXIT

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DRIGSCOUT_BUILD_TESTS=OFF -DRIGSCOUT_BUILD_BENCH=OFF \
  -DRIGSCOUT_LOGGING_BASE=https://127.0.0.1:9/log/ >/dev/null
cmake --build "$build" --target rigscoutgui -j "$(nproc)" >/dev/null

# One session: its own bus, with the accessibility bus launcher started by D-Bus
# activation on the first request for the address. The address then goes on the
# root window, where a desktop's session would put it, so that Qt joins the bus
# while it sets up. Left to fetch the address over D-Bus instead, Qt (as Debian
# patches it) may sign on to the registry before its connection exists and is
# then never listed. The registry comes up when the program signs on; a registry
# started ahead of the program was seen not to list it, so the check attaches
# only after the sign-on. Exit 75 means the bus was too slow.
cat >"$work/session.sh" <<'INNER'
set -euo pipefail
gui=
trap 'kill ${gui:-} 2>/dev/null || true' EXIT
a11y=
for _ in $(seq 50); do
  a11y=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress 2>/dev/null |
    tr -d ' ') && [ -n "$a11y" ] && break
  sleep 0.1
done
[ -n "$a11y" ] || exit 75
xprop -root -f AT_SPI_BUS 8s -set AT_SPI_BUS "$a11y"
cd "$WORK"
"$GUI" --mock "$ROOT/examples/recommended-desktop.json" --noupdatecheck --language en &
gui=$!
signed_on=
for _ in $(seq 300); do
  if dbus-send --bus="$a11y" --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.a11y.atspi.Registry 2>/dev/null | grep -q true; then
    signed_on=1
    break
  fi
  sleep 0.1
done
[ -n "$signed_on" ] || exit 75
rc=0
/usr/bin/python3 "$ROOT/tests/atspi/check_names.py" --timeout 30 --pid "$gui" || rc=$?
# The check closes the window through its Close button; a window still open is a failure too.
for _ in $(seq 100); do kill -0 "$gui" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$gui" 2>/dev/null; then
  echo "the window did not close on its Close button" >&2
  [ "$rc" != 0 ] || rc=1
fi
exit "$rc"
INNER

attempt() {
  # 96 dpi: X adds no scale of its own; Qt turns its bridge on without a desktop asking.
  # -noreset: Xvfb otherwise starts afresh when its last client leaves, and the
  # bus address set on the root window would go with it.
  TMPDIR="$work" WORK="$work" ROOT="$root" GUI="$build/app/rigscoutgui" QT_QPA_PLATFORM=xcb \
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0 LANG=C.UTF-8 \
    xvfb-run -a -s "-noreset -screen 0 1280x1024x24 -dpi 96" dbus-run-session -- bash "$work/session.sh"
}

rc=0
attempt || rc=$?
if [ "$rc" = 75 ]; then
  echo "the accessibility bus was slow; trying once more" >&2
  rc=0
  attempt || rc=$?
fi
[ "$rc" = 0 ] || { echo "FAIL: AT-SPI check (exit $rc)" >&2; exit 1; }
