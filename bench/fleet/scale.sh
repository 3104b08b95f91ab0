#!/usr/bin/env bash
# rigscout --fleet (page, CSV and JSON lines) at 10^4 and 10^5 report files: wall time
# and peak memory, each folder beside its peer of the same run. Many runs of few
# machines (1,000 computers) show what the files cost; as many computers as files
# show what the machines cost. The cost per file must not grow with the folder, and
# with 1,000 computers memory must stay where 1,000 computers put it.
#   bench/fleet/scale.sh [build dir] [out dir]    (defaults: build-bench, <build dir>/results)
# Writes <out>/fleet-scale.txt (raw: files machines seconds peak-KiB per run) and
# <out>/fleet-scale.md (the table). Needs GNU time and python3.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build-bench}
out=${2:-$build/results}
rigscout=$build/app/rigscout
[ -x "$rigscout" ] || { echo "no $rigscout: build the rigscout target first" >&2; exit 1; }
mkdir -p "$out"
work=$(mktemp -d "${TMPDIR:-/tmp}/rigscout-fleet-scale-XXXXXX")
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/seeds"
for f in "$root"/examples/*.json; do
  "$rigscout" --mock "$f" --json "$work/seeds/$(basename "$f")" >/dev/null || true
done
sets=("10000 1000" "100000 1000" "10000 10000" "100000 100000")
for s in "${sets[@]}"; do
  set -- $s
  python3 "$root/bench/fleet/make_reports.py" "$work/seeds" "$work/f$1-m$2" "$1" "$2"
done

: >"$out/fleet-scale.txt"
: >"$out/fleet-scale-check.txt"
for s in "${sets[@]}"; do
  set -- $s
  dir=$work/f$1-m$2
  find "$dir" -type f -exec cat {} + >/dev/null  # the page cache, filled
  for _ in 1 2 3; do
    /usr/bin/time -f "$1 $2 %e %M" -a -o "$out/fleet-scale.txt" \
      "$rigscout" --fleet "$work/page.html" --csv "$work/fleet.csv" --jsonl "$work/fleet.jsonl" "$dir" 2>/dev/null
  done
  rows=$(($(wc -l <"$work/fleet.csv") - 1))
  lines=$(wc -l <"$work/fleet.jsonl")
  echo "$1 $2 rows $rows lines $lines" >>"$out/fleet-scale-check.txt"
  [ "$rows" = "$1" ] && [ "$lines" = "$2" ] || { echo "$dir: $rows CSV rows, $lines JSON lines" >&2; exit 1; }
done
uptime >"$out/fleet-scale-load.txt"

python3 - "$out/fleet-scale.txt" "$out/fleet-scale-load.txt" >"$out/fleet-scale.md" <<'PY'
import sys
from collections import defaultdict

runs = defaultdict(list)
for line in open(sys.argv[1]):
    files, machines, wall, peak = line.split()
    runs[(int(files), int(machines))].append((float(wall), int(peak)))
print("### rigscout --fleet at scale (page, CSV and JSON lines; median of 3, peak memory the largest)\n")
print("| Files | Machines | Wall | Per file | Peak memory | Beside its peer |")
print("|---:|---:|---:|---:|---:|---|")
med = {}
for (files, machines), r in sorted(runs.items(), key=lambda kv: (kv[0][1] != 1000, kv[0])):
    wall = sorted(w for w, _ in r)[len(r) // 2]
    peak = max(p for _, p in r) / 1024
    med[(files, machines)] = (wall, peak)
    peer = ""
    if (files // 10, machines) in med:
        w0, p0 = med[(files // 10, machines)]
        peer = "10× the files of %d×%d: %.2f× the time, %+.1f MB" % (files // 10, machines, wall / w0, peak - p0)
    elif (files // 10, machines // 10) in med:
        w0, p0 = med[(files // 10, machines // 10)]
        peer = "10× files and machines: %.2f× the time, %+.1f MB" % (wall / w0, peak - p0)
    print("| %d | %d | %.2f s | %.1f µs | %.1f MB | %s |" % (files, machines, wall, wall / files * 1e6, peak, peer))
print("\nLoad when measured: " + open(sys.argv[2]).read().strip().split("load average:")[-1].strip())
PY
cat "$out/fleet-scale.md"
