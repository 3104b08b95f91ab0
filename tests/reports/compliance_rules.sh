#!/usr/bin/env bash
# Intune's custom compliance end to end, without a release:
#
#   compliance_rules.sh RIGSCOUT SOURCE_DIR
#
# The rules file is made into a temporary folder (twice: the same bytes) and passes the
# check; the checker's discovery line over every sample machine is one line on standard
# output, with the verdict's exit status, and the rules judge PASS and MINSPEC compliant
# and the rest not; the discovery script's own line (no checker) fails every rule without
# an error; the check names each fault planted in a copy of the file; --compliance goes
# with a report folder and a results file, and not with the modes that print otherwise.
set -uo pipefail
rigscout=$1
src=$2
rules_py=$src/scripts/windows/compliance_rules.py
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_STATE_HOME=$work/state
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

python3 "$rules_py" make --out "$work/rules.json" || fail "make"
python3 "$rules_py" make --out "$work/again.json" && cmp -s "$work/rules.json" "$work/again.json" ||
  fail "two makes differ"
python3 "$rules_py" check "$work/rules.json" || fail "the rules made do not pass the check"

# level the checker's exit status must equal; compliant or not under the rules
expect=(recommended-desktop:0:compliant minimum-desktop:1:compliant old-machine:2:not
  outdated-driver-desktop:3:not server:2:not hybrid-laptop:2:not)
lines=()
for e in "${expect[@]}"; do
  IFS=: read -r name level verdict <<<"$e"
  "$rigscout" --mock "$src/examples/$name.json" --compliance >"$work/out" 2>"$work/err"
  status=$?
  [ "$status" = "$level" ] || fail "$name: exit status $status, not $level"
  [ "$(wc -l <"$work/out")" = 1 ] || fail "$name: standard output is not one line: $(cat "$work/out")"
  line=$(cat "$work/out")
  lines+=(--line "$line")
  judged=$(python3 "$rules_py" check "$work/rules.json" --line "$line") || fail "$name: $judged"
  case "$verdict:$judged" in
  compliant:compliant:* | not:"not compliant: Level=$level"*) ;;
  *) fail "$name: judged '$judged', expected $verdict at Level $level" ;;
  esac
  echo "$name: $judged"
done

# The discovery script's line when the checker is missing or says nothing.
fallback=$(sed -n "s/^\$fallback = '\(.*\)'\$/\1/p" "$src/packaging/windows/Rigscout-Compliance.ps1")
[ -n "$fallback" ] || fail "no \$fallback line in Rigscout-Compliance.ps1"
judged=$(python3 "$rules_py" check "$work/rules.json" --line "$fallback") || fail "the script's own line: $judged"
case "$judged" in
"not compliant: Level=3 "*DatabaseSerial=0*Version=*) echo "script's own line: $judged" ;;
*) fail "the script's own line is judged '$judged'" ;;
esac

python3 "$rules_py" faults "$work/rules.json" "${lines[@]:0:2}" || fail "a planted fault went unnamed"

# With a report folder and a results file the line stays alone on standard output.
mkdir -p "$work/reports"
"$rigscout" --mock "$src/examples/old-machine.json" --compliance --report-dir "$work/reports" \
  --json "$work/results.json" >"$work/out" 2>"$work/err"
status=$?
[ "$status" = 2 ] || fail "--report-dir and --json: exit status $status"
[ "$(wc -l <"$work/out")" = 1 ] && grep -q '^{"Overall":"FAIL",' "$work/out" ||
  fail "--report-dir and --json: standard output is $(cat "$work/out")"
[ -s "$work/results.json" ] || fail "--json FILE was not written"
[ "$(find "$work/reports" -name '*.json' | wc -l)" = 1 ] || fail "no report file in the report folder"

for args in "--summary" "--json -" "--explain" "--fleet $work/f.html $src/examples" "--check-db $src/ui/resources/Compatibility.json" \
  "--compare-db $src/ui/resources/Compatibility.json $src/ui/resources/Compatibility.json"; do
  # shellcheck disable=SC2086
  "$rigscout" --compliance $args >"$work/out" 2>"$work/err"
  status=$?
  [ "$status" = 64 ] && [ ! -s "$work/out" ] || fail "--compliance $args: exit status $status, output $(cat "$work/out")"
done

[ "$failed" = 0 ] && echo "compliance: all passed"
exit "$failed"
