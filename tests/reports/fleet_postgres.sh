#!/usr/bin/env bash
# The fleet's JSON lines (--jsonl) in a real database: a PostgreSQL server of its
# own under a temporary folder, listening only on a unix socket there, loads every
# line into a jsonb column with COPY, and SQL's counts per verdict, per category
# verdict and per remediation class must equal the page's and the CSV's.
# Usage: fleet_postgres.sh <rigscout binary> <source root>
# Exits 77 (skipped) when PostgreSQL's server is not installed (scripts/deps.sh test).
set -euo pipefail
bin=$1
root=$2
pgbin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [ -z "$pgbin" ] || [ ! -x "$pgbin/initdb" ] || ! command -v psql >/dev/null; then
  echo "SKIP: PostgreSQL's server is not installed (scripts/deps.sh test installs it)"
  exit 77
fi
# The server refuses to run as root: as root it runs as the postgres account.
if [ "$(id -u)" = 0 ]; then
  id postgres >/dev/null 2>&1 || { echo "SKIP: no postgres account to run the server as"; exit 77; }
  as_server() { runuser -u postgres -- "$@"; }
else
  as_server() { "$@"; }
fi

tmp=$(mktemp -d)
pg=$tmp/pg
stop() {
  [ -f "$pg/data/postmaster.pid" ] && as_server "$pgbin/pg_ctl" -D "$pg/data" -m immediate -w stop >/dev/null 2>&1
  rm -rf "$tmp"
}
trap stop EXIT
chmod 755 "$tmp"
mkdir -p "$pg" "$tmp/in/desc"
[ "$(id -u)" = 0 ] && chown postgres "$pg"
chmod 700 "$pg"

# The fleet: the sample machines' results, repeated runs with their steps and a
# mock run (pages/fleet_runs.py), and the sample machines as mock machines.
for f in "$root"/examples/*.json; do
  "$bin" --mock "$f" --json "$tmp/in/$(basename "$f")" >/dev/null || true
  cp "$f" "$tmp/in/desc/"
done
python3 "$root/tests/reports/pages/fleet_runs.py" "$tmp/in/old-machine.json" "$tmp/in/recommended-desktop.json" \
  "$tmp/in/runs"
"$bin" --fleet "$tmp/page.html" --csv "$tmp/fleet.csv" --jsonl "$tmp/fleet.jsonl" "$tmp/in" 2>"$tmp/fleet.log" || {
  cat "$tmp/fleet.log"
  exit 1
}

as_server "$pgbin/initdb" -D "$pg/data" -U postgres -A trust --no-sync >"$tmp/initdb.log" 2>&1 || {
  cat "$tmp/initdb.log"
  exit 1
}
as_server "$pgbin/pg_ctl" -D "$pg/data" -l "$pg/server.log" -w -t 60 \
  -o "-c listen_addresses='' -k $pg -c fsync=off" start >/dev/null || {
  cat "$pg/server.log"
  exit 1
}
sql() { psql -h "$pg" -U postgres -d postgres -X -q -v ON_ERROR_STOP=1 -At -F '|' "$@"; }

# COPY's text format would take a backslash in the JSON for its own escape; as CSV
# with quote and delimiter bytes that never occur in JSON, each line is one value.
sql -c "CREATE TABLE finding (line jsonb NOT NULL)"
sql -c "\\copy finding (line) FROM '$tmp/fleet.jsonl' WITH (FORMAT csv, QUOTE e'\\x01', DELIMITER e'\\x02')"
{
  echo "== machines"
  sql -c "SELECT count(*), count(DISTINCT line->'finding_info'->>'uid') FROM finding"
  echo "== overall"
  sql -c "SELECT line->'compliance'->>'status', count(*) FROM finding GROUP BY 1 ORDER BY 1"
  echo "== category"
  sql -c "SELECT c->>'uid', c->>'status', count(*)
          FROM finding, jsonb_array_elements(line->'compliance'->'checks') c GROUP BY 1, 2 ORDER BY 1, 2"
  echo "== remediation"
  sql -c "SELECT r, count(*) FROM finding, jsonb_array_elements_text(line->'unmapped'->'remediation_classes') r
          GROUP BY 1 ORDER BY 1"
  echo "== version"
  sql -c "SELECT DISTINCT line->'unmapped'->>'rigscout_jsonl_version', line->'metadata'->>'version',
          line->>'class_uid', line->>'type_uid' FROM finding"
} >"$tmp/sql.txt"

python3 - "$tmp/sql.txt" "$tmp/page.html" "$tmp/fleet.csv" <<'PY'
import csv, re, sys
from collections import Counter

sections, name = {}, None
for line in open(sys.argv[1], encoding="utf-8").read().splitlines():
    if line.startswith("== "):
        name = line[3:]
        sections[name] = []
    elif line:
        sections[name].append(line.split("|"))
ocsf = {"Pass": "PASS", "Warning": "MINSPEC", "Fail": "FAIL", "Unknown": "UNKNOWN"}

page = open(sys.argv[2], encoding="utf-8").read()
page_overall = {v: int(n) for v, n in re.findall(r'id="count-(\w+)">(\d+) ', page)}
machines_on_page = int(re.search(r"readiness of (\d+) machines", page).group(1))
rows = [r for r in csv.DictReader(open(sys.argv[3], encoding="utf-8-sig", newline=""))
        if r["Superseded"] == "no" and r["Mock"] == "no"]
columns = {"OsResult": "Operating system verdict", "RamResult": "Memory verdict", "UsbResult": "USB verdict",
           "CpuResult": "Processor verdict", "VideoCardResult": "Graphics verdict"}
csv_category = Counter((uid, r[col]) for r in rows for uid, col in columns.items())
csv_classes = Counter(c for r in rows for c in r["Remediation"].split(";") if c)

count, distinct = map(int, sections["machines"][0])
sql_overall = {ocsf[s]: int(n) for s, n in sections["overall"]}
sql_category = {(uid, ocsf[s]): int(n) for uid, s, n in sections["category"]}
sql_classes = {c: int(n) for c, n in sections["remediation"]}

print("machines: SQL %d (%d distinct) | page %d | CSV rows counted %d" % (count, distinct, machines_on_page, len(rows)))
print("%-24s %5s %5s" % ("overall", "SQL", "page"))
for v in ("PASS", "MINSPEC", "FAIL", "UNKNOWN"):
    print("%-24s %5d %5d" % (v, sql_overall.get(v, 0), page_overall.get(v, 0)))
print("%-24s %5s %5s" % ("category verdict", "SQL", "CSV"))
for key in sorted(set(sql_category) | set(csv_category)):
    print("%-24s %5d %5d" % ("%s %s" % key, sql_category.get(key, 0), csv_category.get(key, 0)))
print("%-24s %5s %5s" % ("remediation class", "SQL", "CSV"))
for c in sorted(set(sql_classes) | set(csv_classes)):
    print("%-24s %5d %5d" % (c, sql_classes.get(c, 0), csv_classes.get(c, 0)))

failures = []
if not count == distinct == machines_on_page == len(rows):
    failures.append("machine counts differ")
if {v: n for v, n in sql_overall.items()} != {v: n for v, n in page_overall.items() if n}:
    failures.append("overall verdicts differ")
if sql_category != dict(csv_category):
    failures.append("category verdicts differ")
if sql_classes != dict(csv_classes) or not sql_classes:
    failures.append("remediation classes differ (or none)")
if sections["version"] != [["1", "1.6.0", "2003", "200301"]]:
    failures.append("version members: %s" % sections["version"])
if failures:
    sys.exit("FAIL: " + "; ".join(failures))
print("fleet in PostgreSQL: every count equals the page's and the CSV's")
PY
