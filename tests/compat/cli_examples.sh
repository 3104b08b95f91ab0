#!/usr/bin/env bash
# Runs the real rigscout binary over the sample machines in examples/ and over
# broken inputs, checking exit codes, the printed verdicts and the JSON output.
# Usage: cli_examples.sh <rigscout binary> <source root>
set -u
bin=$1
root=$2
examples=$root/examples
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# expect <exit code> <text the output must contain> <args...>
expect() {
  local code=$1 text=$2
  shift 2
  local out rc
  out=$("$bin" "$@" 2>&1)
  rc=$?
  if grep -qE 'AddressSanitizer|LeakSanitizer|runtime error:' <<<"$out"; then
    fail "rigscout $* tripped a sanitizer"$'\n'"$out"
  fi
  [ "$rc" -eq "$code" ] || fail "rigscout $* exited $rc, expected $code"$'\n'"$out"
  if [ -n "$text" ] && ! grep -qF -- "$text" <<<"$out"; then
    fail "rigscout $* did not print '$text'"$'\n'"$out"
  fi
}

# Sample machines: verdicts and exit codes.
expect 0 "Overall: PASS" --mock "$examples/recommended-desktop.json"
expect 1 "Overall: MINSPEC" --mock "$examples/minimum-desktop.json"
expect 2 "CoprocQueryFailure" --mock "$examples/hybrid-laptop.json"
expect 2 "WIN7_INSTALL_SP1" --mock "$examples/old-machine.json"
expect 2 "Overall: FAIL" --mock "$examples/server.json"
expect 3 "https://go.halvex.example/48286" --mock "$examples/outdated-driver-desktop.json"
expect 1 "Graphics          MINSPEC  Radeon RX 470 Series (as AMD RX 470)" --mock "$examples/minimum-desktop.json"
expect 2 "Processor         PASS     Intel(R) Xeon(R) CPU E5-2680 v2" --mock "$examples/server.json"

# An explicit database file gives the same verdict as the built-in copy.
expect 0 "Overall: PASS" --mock "$examples/recommended-desktop.json" --db "$root/ui/resources/Compatibility.json"

# Bad usage.
expect 64 "unknown option" --frob
expect 64 "needs a file name" --mock
expect 64 "unexpected argument" stray
expect 64 "more than once" --json a --json b
expect 0 "Usage: rigscout" --help
expect 0 "Exit status" --help

# Unreadable or invalid input files name the file and the problem.
printf '{"CpuList": [1,' >"$tmp/truncated.json"
printf '[]' >"$tmp/array.json"
printf '{"RamMb": "lots"}' >"$tmp/typed.json"
printf '%*s' 100000 '' | tr ' ' '[' >"$tmp/deep.json"
expect 66 "truncated.json" --mock "$tmp/truncated.json"
expect 66 "offset" --mock "$tmp/truncated.json"
expect 66 "array.json" --mock "$tmp/array.json"
expect 66 "typed.json" --mock "$tmp/typed.json"
expect 66 "deep.json" --mock "$tmp/deep.json"
expect 66 "no-such-file.json" --mock "$tmp/no-such-file.json"
expect 66 "requirements database" --mock "$examples/server.json" --db "$tmp/truncated.json"
expect 66 "deep.json" --mock "$examples/server.json" --db "$tmp/deep.json"
expect 66 "" --mock "$tmp"

# JSON output: to a file, to standard output, and read back as a mock machine.
expect 0 "Overall: PASS" --mock "$examples/recommended-desktop.json" --json "$tmp/out.json"
if ! grep -q '"OverallResult_str": "PASS"' "$tmp/out.json"; then fail "results file lacks the verdict"; fi
if grep -q '"DeviceId"' "$tmp/out.json"; then fail "results file carries a DeviceId"; fi
expect 0 "Overall: PASS" --mock "$tmp/out.json"
"$bin" --mock "$examples/minimum-desktop.json" --json - >"$tmp/stdout.json" 2>"$tmp/stderr.txt"
rc=$?
[ "$rc" -eq 1 ] || fail "--json - exited $rc"
head -c 1 "$tmp/stdout.json" | grep -q '{' || fail "--json - did not start standard output with the JSON"
grep -q "Overall: MINSPEC" "$tmp/stderr.txt" || fail "--json - did not move the table to standard error"
if grep -q "Overall:" "$tmp/stdout.json"; then fail "--json - mixed the table into the JSON"; fi
expect 73 "cannot write" --mock "$examples/server.json" --json "$tmp/missing-dir/out.json"

# --explain: the advice after the table; with --json the advice document instead of the results.
expect 3 "older than 16.150.0.0, the oldest AMD driver" --mock "$examples/outdated-driver-desktop.json" --explain
expect 0 "Every category passes" --mock "$examples/recommended-desktop.json" --explain
"$bin" --mock "$examples/old-machine.json" --explain --json - >"$tmp/advice.json" 2>"$tmp/advice.txt"
[ $? -eq 2 ] || fail "--explain --json - did not exit with the verdict"
python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); assert d["OverallResult_str"]=="FAIL"; assert {b["Category"] for b in d["Advice"]} >= {"Memory","Operating system"}' "$tmp/advice.json" ||
  fail "--explain --json - did not write the advice document alone to standard output"
grep -q "^Advice" "$tmp/advice.txt" || fail "--explain --json - did not move the advice text to standard error"
"$bin" --mock "$examples/server.json" --json "$tmp/plain.json" >/dev/null
grep -q '"Advice"' "$tmp/plain.json" && fail "the results JSON changed shape without --explain"

# --fleet: exit 0 when every file is read, 65 when some are skipped, 66 when none is.
mkdir -p "$tmp/fleet/sub" "$tmp/broken"
"$bin" --mock "$examples/recommended-desktop.json" --json "$tmp/fleet/a.json" >/dev/null
"$bin" --mock "$examples/old-machine.json" --json "$tmp/fleet/sub/b.json" >/dev/null
cp "$examples/minimum-desktop.json" "$tmp/fleet/mock.json"
expect 0 "3 machines read, 0 files skipped" --fleet "$tmp/fleet.html" --csv "$tmp/fleet.csv" "$tmp/fleet"
# Its own earlier page in the folder it reads is not taken for an input.
expect 0 "3 machines read, 0 files skipped" --fleet "$tmp/fleet/fleet.html" "$tmp/fleet"
expect 0 "3 machines read, 0 files skipped" --fleet "$tmp/fleet/fleet.html" "$tmp/fleet"
rm "$tmp/fleet/fleet.html"
grep -q 'id="count-PASS">1 ' "$tmp/fleet.html" || fail "fleet page does not count the PASS machine"
[ "$(head -c 3 "$tmp/fleet.csv" | od -An -tx1 | tr -d ' ')" = efbbbf ] || fail "fleet CSV lacks the byte-order mark"
[ "$(wc -l <"$tmp/fleet.csv")" -eq 4 ] || fail "fleet CSV is not a header and three rows"
printf '{"CpuList": [1,' >"$tmp/broken/cut.json"
expect 65 "cut.json: truncated" --fleet "$tmp/fleet65.html" "$tmp/fleet" "$tmp/broken"
grep -q "cut.json" "$tmp/fleet65.html" || fail "fleet page does not list the skipped file"
expect 66 "0 machines read" --fleet "$tmp/fleet66.html" "$tmp/broken"
expect 66 "typed.json: invalid mock machine file" --fleet "$tmp/fleet66.html" "$tmp/typed.json"
expect 64 "needs at least one file" --fleet "$tmp/x.html"
expect 64 "go with --fleet" --csv "$tmp/x.csv"
expect 64 "--csv-sep takes" --fleet "$tmp/x.html" --csv-sep "|" "$tmp/fleet"
expect 64 "takes no --mock" --fleet "$tmp/x.html" --mock "$examples/server.json" "$tmp/fleet"
expect 73 "cannot write the fleet page" --fleet "$tmp/missing-dir/x.html" "$tmp/fleet"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all rigscout checks passed"
