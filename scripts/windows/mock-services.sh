#!/usr/bin/env bash
# Starts tools/mock-services outside Wine for the Windows test programs, which cannot
# start processes of the host: one server per certificate (server, wronghost,
# otherserver), all on 127.0.0.1, laid out as the tests expect to find them through
# RIGSCOUT_MOCK_SERVICES=DIR.
#   mock-services.sh start DIR    makes the certificates, starts the servers, waits for them
#   mock-services.sh stop DIR     stops them
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
services="$root/tools/mock-services/mock_services.py"
cmd=${1:?start or stop}
dir=${2:?folder}

case "$cmd" in
start)
  mkdir -p "$dir"
  python3 "$services" make-certs "$dir/certs"
  for cert in server wronghost otherserver; do
    mkdir -p "$dir/$cert"
    rm -f "$dir/$cert/port"
    echo '{}' >"$dir/$cert/script.json"
    : >"$dir/$cert/requests.jsonl"
    python3 "$services" serve --port 0 --port-file "$dir/$cert/port" \
      --cert "$dir/certs/$cert.pem" --key "$dir/certs/$cert.key" \
      --script "$dir/$cert/script.json" --record "$dir/$cert/requests.jsonl" >"$dir/$cert/log" 2>&1 &
    echo $! >"$dir/$cert/pid"
  done
  for cert in server wronghost otherserver; do
    for _ in $(seq 200); do
      [ -s "$dir/$cert/port" ] && break
      sleep 0.05
    done
    [ -s "$dir/$cert/port" ] || {
      cat "$dir/$cert/log" >&2
      echo "mock-services.sh: the $cert server did not start" >&2
      exit 1
    }
  done
  ;;
stop)
  for cert in server wronghost otherserver; do
    [ -f "$dir/$cert/pid" ] && kill "$(cat "$dir/$cert/pid")" 2>/dev/null || true
    rm -f "$dir/$cert/pid"
  done
  ;;
*)
  echo "usage: $0 start|stop DIR" >&2
  exit 64
  ;;
esac
