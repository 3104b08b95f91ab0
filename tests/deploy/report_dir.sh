#!/usr/bin/env bash
# The checker as an administrator's tools run it: report files into a shared
# folder, the local queue while that folder is away, the one summary line, the
# machine-wide policy file, and many computers writing into one folder at once.
# Usage: report_dir.sh <rigscout> <rigscout reading the test policy> <its policy file> <source root>
set -u
bin=$1
policybin=$2
policy=$3
root=$4
examples=$root/examples
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"; rm -f "$policy"' EXIT
export XDG_STATE_HOME=$tmp/state
queue=$XDG_STATE_HOME/rigscout/queue
host=$(hostname)
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# run <expected exit code> <program> <args...>: stdout in $out, stderr in $err.
run() {
  local code=$1
  shift
  "$@" >"$tmp/out" 2>"$tmp/err"
  rc=$?
  out=$(cat "$tmp/out")
  err=$(cat "$tmp/err")
  [ "$rc" -eq "$code" ] || fail "$* exited $rc, expected $code"$'\n'"$out"$'\n'"$err"
}

# json_field FILE KEY: the member's value as Python prints it.
json_field() { python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' "$1" "$2"; }

files_in() { find "$1" -maxdepth 1 -type f 2>/dev/null | wc -l; }

# A report file in a new folder, naming this computer even for a replayed machine.
share=$tmp/share/room/rigscout
run 0 "$bin" --mock "$examples/recommended-desktop.json" --report-dir "$share"
[ "$(files_in "$share")" -eq 1 ] || fail "expected one report file in $share: $(ls -A "$share")"
report=$(find "$share" -name "$host-*.json" | head -n 1)
if [ -z "$report" ]; then
  fail "no $host-<time>.json in $share: $(ls -A "$share")"
else
  [[ $(basename "$report") =~ ^.+-[0-9]{8}T[0-9]{6}Z\.json$ ]] || fail "report name $(basename "$report")"
  [ "$(json_field "$report" Host)" = "$host" ] || fail "Host is not $host"
  [[ $(json_field "$report" DeviceId) =~ ^[0-9a-f]{64}$ ]] || fail "DeviceId is not 64 hex digits"
  [ "$(json_field "$report" Database)" = "built-in" ] || fail "Database is not built-in"
  [ "$(json_field "$report" OverallResult)" = "0" ] || fail "OverallResult of a PASS machine"
fi
# --json files keep their shape: no Host.
run 0 "$bin" --mock "$examples/recommended-desktop.json" --json "$tmp/plain.json"
grep -q '"Host"' "$tmp/plain.json" && fail "--json file carries Host"

# The summary line: alone on standard output, every verdict, at most 2,048 bytes.
run 1 "$bin" --mock "$examples/minimum-desktop.json" --summary --report-dir "$share"
[ "$(wc -l <"$tmp/out")" -eq 1 ] || fail "--summary printed $(wc -l <"$tmp/out") lines"
[[ $out == "Rigscout MINSPEC os=PASS ram="*" gpu=MINSPEC host=$host device="*" database=built-in serial="*" report=$share/$host-"*".json" ]] ||
  fail "summary line: $out"
[ ${#out} -le 2048 ] || fail "summary line has ${#out} bytes"
run 2 "$bin" --mock "$examples/server.json" --summary
[[ $out == "Rigscout FAIL "* && $out != *report=* ]] || fail "summary without a report folder: $out"

# The share away: the result waits in the queue, the exit status stays the verdict's.
echo "not a folder" >"$tmp/away"
for mock in recommended-desktop minimum-desktop; do
  run "$([ $mock = recommended-desktop ] && echo 0 || echo 1)" "$bin" --mock "$examples/$mock.json" \
    --report-dir "$tmp/away/rigscout"
  [[ $err == *"rigscout: results queued in '$queue/"*"cannot be written"* ]] || fail "no queued line: $err"
  [ "$(grep -c . <<<"$err")" -eq 1 ] || fail "more than one line on stderr when queued: $err"
  sleep 1
done
[ "$(files_in "$queue")" -eq 2 ] || fail "expected 2 queued files: $(ls -A "$queue")"
# The share back: the queued files first (their order is deploy_tests'), then the new one.
rm "$tmp/away"
run 2 "$bin" --mock "$examples/server.json" --report-dir "$tmp/away/rigscout"
[[ $err == *"delivered 2 queued results"* ]] || fail "no delivery line: $err"
[ "$(files_in "$tmp/away/rigscout")" -eq 3 ] || fail "expected 3 files after the share came back"
[ "$(files_in "$queue")" -eq 0 ] || fail "queue not empty after delivery"

# A full queue keeps 50 files and says which it dropped.
mkdir -p "$queue"
for i in $(seq -w 1 50); do
  echo '{}' >"$queue/OLD-$i.json"
  touch -d "2026-01-01 00:00:$i" "$queue/OLD-$i.json"
done
echo "not a folder" >"$tmp/away2"
run 0 "$bin" --mock "$examples/recommended-desktop.json" --report-dir "$tmp/away2/x"
[ "$(files_in "$queue")" -eq 50 ] || fail "queue holds $(files_in "$queue") files, expected 50"
[[ $err == *"dropped the oldest, OLD-01.json"* ]] || fail "no drop line: $err"
[ -e "$queue/OLD-01.json" ] && fail "OLD-01.json still queued"
# A queue others may write in, or a link in its place, is not used, and the run says why.
chmod 0777 "$queue"
run 73 "$bin" --mock "$examples/recommended-desktop.json" --report-dir "$tmp/away2/x"
[[ $err == *"is not used: other accounts may write in it (mode 0777)"* ]] || fail "a mode 0777 queue was used: $err"
mv "$queue" "$queue.real" && chmod 0700 "$queue.real" && ln -s "$queue.real" "$queue"
run 73 "$bin" --mock "$examples/recommended-desktop.json" --report-dir "$tmp/away2/x"
[[ $err == *"is not used: it is a symbolic link"* ]] || fail "a symbolic link to a queue was used: $err"
[ "$(files_in "$queue.real")" -eq 50 ] || fail "the queue behind the link changed"
rm -rf "$queue" "$queue.real"

# Neither share nor queue: the run says so and fails as an unwritable output does.
echo "file" >"$tmp/noqueue"
XDG_STATE_HOME=$tmp/noqueue run 73 "$bin" --mock "$examples/recommended-desktop.json" --report-dir "$tmp/away2/x"
[[ $err == *"cannot write the results"* ]] || fail "no line for a lost result: $err"

# Usage.
run 64 "$bin" --summary --explain
run 64 "$bin" --summary --json -
run 64 "$bin" --fleet "$tmp/f.html" --report-dir "$share" "$share"

# The policy file: ReportDir wins over the option and reports without options;
# DatabaseFile is judged by unless --db; problems are named.
mkdir -p "$(dirname "$policy")"
# Only root's file in root's folder is taken, neither writable by group or others.
chmod 0755 "$(dirname "$policy")"
cp "$root/ui/resources/Compatibility.json" "$tmp/policy-db.json"
printf '{"ReportDir": "%s", "DatabaseFile": "%s", "Colour": 1}' "$tmp/policy-share" "$tmp/policy-db.json" >"$policy"
run 0 "$policybin" --mock "$examples/recommended-desktop.json" --summary
[ "$(files_in "$tmp/policy-share")" -eq 1 ] || fail "the ReportDir policy wrote no report"
[[ $out == *"database=$tmp/policy-db.json"* ]] || fail "summary does not name the policy database: $out"
[[ $err == *"unknown member \"Colour\""* ]] || fail "the unknown policy member is not named: $err"
run 0 "$policybin" --mock "$examples/recommended-desktop.json" --report-dir "$tmp/other" --db "$root/ui/resources/Compatibility.json"
[ -e "$tmp/other" ] && fail "--report-dir won over the ReportDir policy"
[[ $err == *"ReportDir policy"*"is used in place of --report-dir"* ]] || fail "no line for the policy winning: $err"
[ "$(files_in "$tmp/policy-share")" -eq 2 ] || fail "second policy run wrote no report"
newest=$(ls -t "$tmp/policy-share"/*.json | head -n 1)
[ "$(json_field "$newest" Database)" = "$root/ui/resources/Compatibility.json" ] || fail "--db did not win over DatabaseFile"
printf '{"DatabaseFile": "%s"}' "$tmp/missing.json" >"$policy"
run 0 "$policybin" --mock "$examples/recommended-desktop.json" --summary
# The run judges by the policy's copy it took before, never by an older built-in one.
[[ $out == *"database=$XDG_STATE_HOME/rigscout/rigscout-Compatibility.json"* && $err == *"is not used"* ]] ||
  fail "a missing policy database: $out / $err"

# The policy file is taken only as root's, in root's folder, neither writable by group or
# others, and never through a link: otherwise the run says which file and why, and takes
# none of it. Each case: its setup|the reason given (%F: the folder), or nothing when taken.
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: the policy file's owners and modes (they need root)"
else
  pdir=$(dirname "$policy")
  printf '{"ReportDir": "%s"}' "$tmp/trusted-share" >"$tmp/trusted.json"
  chmod 0644 "$tmp/trusted.json"
  while IFS='|' read -r setup says; do
    rm -f "$policy"
    cp "$tmp/trusted.json" "$policy"
    chown 0:0 "$policy" "$pdir" && chmod 0644 "$policy" && chmod 0755 "$pdir"
    eval "$setup"
    before=$(files_in "$tmp/trusted-share")
    run 0 "$policybin" --mock "$examples/recommended-desktop.json"
    if [ -z "$says" ]; then
      [ "$(files_in "$tmp/trusted-share")" -eq $((before + 1)) ] || fail "policy file, $setup: not taken: $err"
      [[ $err != *"rigscout: policy"* ]] || fail "policy file, $setup: $err"
    else
      says=${says//%F/$pdir}
      [[ $err == *"rigscout: policy $policy: $says; no policy taken"* ]] || fail "policy file, $setup: said \"$err\", not \"$says\""
      [ "$(files_in "$tmp/trusted-share")" -eq "$before" ] || fail "policy file, $setup: its ReportDir was taken"
    fi
    echo "policy file, ${setup}: ${err:-taken}"
  done <<'EOF_POLICY'
:|
chmod 0600 "$policy"; chmod 0700 "$pdir"|
chown 0:65534 "$policy"; chmod 0444 "$policy"|
chmod 0664 "$policy"|writable by group (mode 0664)
chmod 0646 "$policy"|writable by others (mode 0646)
chown 65534 "$policy"|owned by uid 65534, not root
rm "$policy" && ln -s "$tmp/trusted.json" "$policy"|a symbolic link
chmod 0757 "$pdir"|its folder %F is writable by others (mode 0757)
chmod 0775 "$pdir"|its folder %F is writable by group (mode 0775)
chown 65534 "$pdir"|its folder %F is owned by uid 65534, not root
EOF_POLICY
  chown 0:0 "$pdir" && chmod 0755 "$pdir"
fi

rm -f "$policy"
run 0 "$bin" --mock "$examples/recommended-desktop.json"
[ -e "$tmp/policy-share" ] && [ "$(files_in "$tmp/policy-share")" -ne 2 ] && fail "the product checker read the test policy"

# Many computers at once: 40 checkers into one share in the same moment.
crowd=$tmp/crowd
start=$(date +%s%N)
for i in $(seq 1 40); do
  "$bin" --mock "$examples/minimum-desktop.json" --report-dir "$crowd" >/dev/null 2>"$tmp/crowd-$i.err" &
done
wait
ms=$((($(date +%s%N) - start) / 1000000))
[ "$(files_in "$crowd")" -eq 40 ] || fail "40 concurrent writers left $(files_in "$crowd") files"
[ -z "$(find "$crowd" -name '.*')" ] || fail "part files left behind: $(find "$crowd" -name '.*')"
python3 - "$crowd" <<'PY' || fail "a concurrent writer's file is not whole"
import json, os, sys
for name in os.listdir(sys.argv[1]):
    with open(os.path.join(sys.argv[1], name)) as f:
        assert json.load(f)["OverallResult"] == 1, name
PY
echo "concurrent writers: 40 processes, $(files_in "$crowd") whole files, $ms ms"

if [ "$failures" -ne 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "report folder, queue, summary and policy: all passed"
