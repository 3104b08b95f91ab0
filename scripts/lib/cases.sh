# Shared by the shell tests that count cases: each case collects its problems with
# `problem TEXT`, and `case_done NAME` prints "ok: NAME" or "FAIL: NAME" with them
# and counts it. Source it; the caller prints "N passed, M failed" from the counts.
passed=0 failed=0 skipped=0
problems=()
problem() { problems+=("$*"); }
case_done() {
  if [ ${#problems[@]} -eq 0 ]; then
    echo "ok: $*"
    passed=$((passed + 1))
  else
    echo "FAIL: $*"
    printf '    %s\n' "${problems[@]}"
    failed=$((failed + 1))
  fi
  problems=()
}
