#!/usr/bin/env bash
# End-to-end run of the real rigscoutgui against the local mock services
# (tools/mock-services): a build whose endpoints and trusted certificate point
# at 127.0.0.1 and whose database key is the test maker's, then unattended runs: a
# current build shows the results and verifies the signed database, an unsigned
# database is refused and not kept, a newer published build holds the update page,
# and with the services stopped the network-error page holds unless
# --ignoreneterror is given.
# Also usable by hand: KEEP=1 leaves the server files in place, and
# RIGSCOUT_ONLINE_BUILD=<dir> keeps the build there for the next run.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=../lib/processes.sh
. "$root/scripts/lib/processes.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/rigscout-online-XXXXXX")
build="${RIGSCOUT_ONLINE_BUILD:-$work/build}"
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  [ -n "${KEEP:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT

services="$root/tools/mock-services/mock_services.py"
python3 "$services" make-certs "$work/certs"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
base="https://127.0.0.1:$port"

# Only the GUI program is built, without optimisation: this stage checks behaviour, not speed.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DRIGSCOUT_BUILD_TESTS=OFF -DRIGSCOUT_BUILD_BENCH=OFF \
  -DRIGSCOUT_PRODUCT_WEB_BASE="$base/web/" -DRIGSCOUT_PRODUCT_API_BASE="$base/api/" \
  -DRIGSCOUT_LOGGING_BASE="$base/log/" -DRIGSCOUT_TRUSTED_CERTS="$work/certs/ca.pem" \
  -DRIGSCOUT_DATABASE_PUBLIC_KEY="$work/certs/maker.pub.pem" >/dev/null
cmake --build "$build" --target rigscoutgui -j "$(nproc)" >/dev/null
gui="$build/app/rigscoutgui"

script="$work/script.json"
record="$work/requests.jsonl"
echo '{}' >"$script"
start_services() {
  python3 "$services" serve --port "$port" --cert "$work/certs/server.pem" --key "$work/certs/server.key" \
    --signing-key "$work/certs/maker.key" --script "$script" --record "$record" >"$work/services.log" 2>&1 &
  server_pid=$!
  for _ in $(seq 100); do
    python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 0.2)" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "mock services did not start" >&2
  cat "$work/services.log" >&2
  return 1
}

fail() { echo "FAIL: $*" >&2; exit 1; }

# run NAME SECONDS ARGS...: runs the program in its own temporary directory and state
# folder; sets $rc to its exit code, or to "running" when it was still open after SECONDS.
run() {
  local name=$1 seconds=$2
  shift 2
  mkdir -p "$work/$name"
  (cd "$work/$name" && TMPDIR="$work/$name" XDG_STATE_HOME="$work/$name/state" QT_QPA_PLATFORM=offscreen \
    exec "$gui" --autostart --exitwhendone --jsonout "$work/$name/out.json" "$@") >"$work/$name/stdout" 2>&1 &
  wait_or_stop $! "$seconds"
  [ -s "$work/$name/out.json" ] || fail "$name: no results file"
}

start_services

# 1. The published build is this one: results page, which closes the window.
: >"$record"
run current 30
[ "$rc" = 0 ] || fail "current build: expected exit 0, got $rc"
grep -q '/api/compatibility_tool_version?' "$record" || fail "current build: no version request"
grep -q '/web/compatibility_library?' "$record" || fail "current build: no database download"
grep -q 'halvex_rigscout_run' "$record" || fail "current build: no telemetry event"
grep -q '/web/compatibility_library_signature?' "$record" || fail "current build: no signature request"
grep -q 'Database signature verified' "$work"/current/Rigscout_*.log || fail "current build: signature not verified"
# Started at once, the run may begin before the download has landed (it follows the version
# check); an unattended run keeps it then when the window closes. Either way it is kept, with
# a signature the maker's check accepts.
kept="$work/current/state/rigscout/rigscoutgui-Compatibility.json"
[ -e "$kept" ] || fail "current build: the download was not kept"
grep -qE 'Good download|Kept the download that landed after the check' "$work"/current/Rigscout_*.log ||
  fail "current build: the log does not say the download was kept"
openssl pkeyutl -verify -rawin -pubin -inkey "$work/certs/maker.pub.pem" -in "$kept" -sigfile "$kept.sig" \
  >/dev/null || fail "current build: kept database does not verify"
echo "ok: current build ends on the results page, verifies the signed database and keeps it"

# 1b. The database comes without its signature: refused and not kept; the run still ends on
# the results page.
echo '{"signature": {"status": 404, "body": "not found"}}' >"$script"
run unsigned 30
[ "$rc" = 0 ] || fail "unsigned database: expected exit 0, got $rc"
grep -q 'Database signature refused, download not used: no signature (HTTP 404)' "$work"/unsigned/Rigscout_*.log ||
  fail "unsigned database: no refusal in the log"
[ ! -e "$work/unsigned/state/rigscout/rigscoutgui-Compatibility.json" ] || fail "unsigned database: it was kept"
echo "ok: an unsigned database is refused and not kept"

# 2. A newer build is published: the update page holds the window open, also with --ignoreneterror.
echo '{"version": {"body_json": {"version": "514620", "download_url": "https://127.0.0.1/get?build=514620"}}}' >"$script"
run newer 15 --ignoreneterror
[ "$rc" = running ] || fail "newer build: expected the update page to stay open, got exit $rc"
echo "ok: newer build holds the update page"

# 3. Services stopped: the network-error page holds the window; --ignoreneterror shows the results.
kill "$server_pid"
wait "$server_pid" 2>/dev/null || true
server_pid=
run offline 15
[ "$rc" = running ] || fail "services stopped: expected the network-error page to stay open, got exit $rc"
run offline-ignored 30 --ignoreneterror
[ "$rc" = 0 ] || fail "services stopped, --ignoreneterror: expected exit 0, got $rc"
echo "ok: services stopped hold the network-error page; --ignoreneterror goes on to the results"
