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

# --check-db: 0 without errors (the compiled-in copy), 65 with errors, all of them in one
# run even when the loader refuses the file, 66 only for a file that is not JSON.
db=$root/ui/resources/Compatibility.json
expect 0 "0 errors, 2 warnings" --check-db "$db"
cat >"$tmp/hostile-db.json" <<'JSON'
{"Serial": 2, "UsbVidMap": [{"Vendor": "Intel", "VID": "8086"}],
 "UsbWhiteList": [{"Vendor": "Intel", "PID": "8D31", "OS": "WIN_10", "DriverProvider": "M", "MinDriver": "6.3"},
                  {"Vendor": "Intle", "PID": "8D3G", "OS": "win_10", "DriverProvider": "M", "MinDriver": "1.2.3.4"}]}
JSON
expect 65 "4 errors, 8 warnings" --check-db "$tmp/hostile-db.json"
expect 65 "The product refuses this database: UsbWhiteList[0].MinDriver" --check-db "$tmp/hostile-db.json"
expect 65 'error: UsbWhiteList[1].OS = "win_10": not a system token' --check-db "$tmp/hostile-db.json"
"$bin" --check-db "$tmp/hostile-db.json" --json - >"$tmp/check.json" 2>"$tmp/check.txt"
[ $? -eq 65 ] || fail "--check-db --json - did not exit 65"
python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); assert d["Errors"]==4 and not d["Loads"]; assert d["Findings"][0]["Key"]=="MinDriver"' "$tmp/check.json" ||
  fail "--check-db --json - did not write the findings alone to standard output"
grep -q "4 errors" "$tmp/check.txt" || fail "--check-db --json - did not move the text to standard error"
expect 66 "not a requirements database" --check-db "$tmp/truncated.json"
expect 66 "cannot read" --check-db "$tmp/no-such-db.json"
expect 73 "cannot write" --check-db "$db" --json "$tmp/missing-dir/check.json"
expect 64 "takes only --json" --check-db "$db" --mock "$examples/server.json"
expect 64 "unexpected argument" --check-db "$db" stray
expect 64 "separate runs" --check-db "$db" --fleet "$tmp/x.html" "$tmp/fleet"

# --compare-db: without machines 0 for the same entries and 1 for a difference; with
# machines 1 when a verdict changes, 0 when none does, 65 when none does and files were
# skipped, 66 when no machine was read or a database does not load.
python3 - "$db" "$tmp/new-db.json" <<'PY'
import json, sys
db = json.load(open(sys.argv[1]))
db["CpuWhiteList"] = [e for e in db["CpuWhiteList"] if (e.get("CoreType"), e.get("Generation"), e.get("PerfTag"), e.get("Flags")) != (7, 4, 790, "K")]
db["VideoCardWhiteList"].append({"Name": "NVIDIA GeForce GTX 1080 Ti", "Vendor": "NVIDIA", "PID": "1B06", "RevID": "Any"})
db["Serial"] += 1
json.dump(db, open(sys.argv[2], "w"), indent=1)
PY
serial=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["Serial"])' "$db")
expect 0 "OLD and NEW hold the same entries" --compare-db "$db" "$db"
expect 0 "Serial: OLD $serial, NEW $serial; warning: NEW is not higher than OLD" --compare-db "$db" "$db"
"$bin" --compare-db "$db" "$tmp/new-db.json" | grep -qxF "Serial: OLD $serial, NEW $((serial + 1))" ||
  fail "--compare-db did not print both Serials on one line, without a warning, for a higher NEW"
# Where the i7-4790K's entry stands, found by its content.
i7=$(python3 -c 'import json, sys; print([(e.get("CoreType"), e.get("Generation"), e.get("PerfTag"), e.get("Flags")) for e in json.load(open(sys.argv[1]))["CpuWhiteList"]].index((7, 4, 790, "K")))' "$db")
expect 1 "removed  CpuWhiteList[$i7]  CoreType 7, Generation 4, PerfTag 790, Flags \"K\"" --compare-db "$db" "$tmp/new-db.json"
mkdir -p "$tmp/cmp"
cp "$tmp/fleet/a.json" "$tmp/fleet/sub/b.json" "$tmp/cmp/"
expect 1 "3 machines read, 0 files skipped, 1 with a verdict that changes" \
  --compare-db "$db" "$tmp/new-db.json" "$tmp/cmp" "$examples/server.json" --html "$tmp/cmp.html" --csv "$tmp/cmp.csv"
grep -q "matched under OLD only (removed)" "$tmp/cmp.html" || fail "comparison page does not name the removed entry"
# Every category line of a changed machine ("  Processor        PASS -> UNKNOWN") has a cause line under it.
"$bin" --compare-db "$db" "$tmp/new-db.json" "$tmp/cmp" "$examples" 2>/dev/null |
  awk '/^Machines whose verdict changes:/ { on = 1; next }
       on && /^  [A-Z]/ && / -> / && !/^  Overall/ { if (want) bad = 1; want = $0; next }
       on && /^      / { want = ""; next }
       on { if (want) bad = 1; want = "" }
       END { exit bad || want != "" }' || fail "--compare-db names no cause for a verdict that changes"
[ "$(wc -l <"$tmp/cmp.csv")" -eq 2 ] || fail "comparison CSV is not a header and the one changed machine"
grep -q "a.json" "$tmp/cmp.csv" || fail "comparison CSV does not name the changed machine's file"
expect 1 "1 files skipped, 1 with a verdict" --compare-db "$db" "$tmp/new-db.json" "$tmp/cmp" "$tmp/broken"
expect 0 "2 machines read, 0 files skipped, 0 with" --compare-db "$db" "$tmp/new-db.json" "$examples/server.json" "$tmp/fleet/sub"
expect 65 "skipped $tmp/broken/cut.json: truncated" --compare-db "$db" "$tmp/new-db.json" "$examples/server.json" "$tmp/broken"
expect 66 "0 machines read" --compare-db "$db" "$tmp/new-db.json" "$tmp/broken"
expect 66 "invalid requirements database" --compare-db "$db" "$tmp/truncated.json" "$tmp/cmp"
expect 73 "cannot write the comparison page" --compare-db "$db" "$db" "$tmp/cmp" --html "$tmp/missing-dir/x.html"
expect 64 "needs the new database" --compare-db "$db"
expect 64 "need machines to compare" --compare-db "$db" "$db" --csv "$tmp/x.csv"
expect 64 "takes no --mock" --compare-db "$db" "$db" --mock "$examples/server.json" "$tmp/cmp"
expect 64 "--html goes with --compare-db" --html "$tmp/x.html"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all rigscout checks passed"
