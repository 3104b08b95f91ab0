# Sourced by the scripts that run the window program unattended.

# wait_or_stop PID SECONDS: waits for a background child; sets $rc to its exit code, or to
# "running" when it was still open after SECONDS (it is then stopped).
wait_or_stop() {
  local pid=$1 seconds=$2 waited=0
  while kill -0 "$pid" 2>/dev/null && [ "$waited" -lt "$((seconds * 10))" ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  if kill -0 "$pid" 2>/dev/null; then
    rc=running
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  else
    wait "$pid" && rc=0 || rc=$?
  fi
}
