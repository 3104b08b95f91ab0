#!/usr/bin/env bash
# rigscout --fleet over 10,000 generated results files (~5 KB each) beside, in the same
# run, the floor of reading the same files (cat), a Python json.load loop over them and
# rigscout --compare-db judging every machine again under the compiled-in and a changed
# database; then peak memory at 1,000 and at 10,000 files, whose difference is the cost
# per machine, for --fleet and for --compare-db.
#   bench/fleet/run.sh [build dir] [out dir]    (defaults: build-bench, <build dir>/results)
# RIGSCOUT_BENCH_BUSY=1 keeps two busy loops running for the whole measurement and
# writes its figures with the suffix "-busy". Needs hyperfine, GNU time and python3.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build-bench}
out=${2:-$build/results}
busy=${RIGSCOUT_BENCH_BUSY:-0}
suffix=$([ "$busy" = 1 ] && echo -busy || true)
rigscout=$build/app/rigscout
[ -x "$rigscout" ] || { echo "no $rigscout: build the rigscout target first" >&2; exit 1; }
mkdir -p "$out"

work=$(mktemp -d "${TMPDIR:-/tmp}/rigscout-fleet-XXXXXX")
loads=()
cleanup() {
  for pid in "${loads[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/seeds"
for f in "$root"/examples/*.json; do
  "$rigscout" --mock "$f" --json "$work/seeds/$(basename "$f")" >/dev/null || true
done
python3 "$root/bench/fleet/make_fleet.py" "$work/seeds" "$work/fleet10k" 10000
python3 "$root/bench/fleet/make_fleet.py" "$work/seeds" "$work/fleet1k" 1000
python3 "$root/bench/fleet/make_changed_database.py" "$root/ui/resources/Compatibility.json" "$work/new.json"
compare=("$rigscout" --compare-db "$root/ui/resources/Compatibility.json" "$work/new.json")
du -sb "$work/fleet10k" | awk '{printf "%d files, %.1f KB a file\n", 10000, $1 / 10000 / 1024}' >"$out/fleet-files$suffix.txt"

if [ "$busy" = 1 ]; then
  for _ in 1 2; do
    sh -c 'while :; do :; done' &
    loads+=($!)
  done
fi
# Every command reads from the page cache: the first warm-up run fills it.
hyperfine --warmup 2 --runs 10 -i --style none --export-json "$out/fleet$suffix.json" \
  -n "rigscout --fleet (page and CSV)" "$rigscout --fleet $work/out.html --csv $work/out.csv $work/fleet10k" \
  -n "cat of the same files" "cat $work/fleet10k/*.json >/dev/null" \
  -n "Python json.load loop" "python3 $root/bench/fleet/json_load_loop.py $work/fleet10k" \
  -n "rigscout --compare-db (text, page and CSV)" \
  "${compare[*]} $work/fleet10k --html $work/cmp.html --csv $work/cmp.csv" >/dev/null
# The one-minute load average just after the runs is the load they ran under.
uptime >"$out/fleet-load$suffix.txt"

: >"$out/fleet-memory$suffix.txt"
for n in 1k 10k; do
  for _ in 1 2 3; do
    /usr/bin/time -f "$n %M" -a -o "$out/fleet-memory$suffix.txt" \
      "$rigscout" --fleet "$work/out-$n.html" --csv "$work/out-$n.csv" "$work/fleet$n" 2>/dev/null || true
  done
done
: >"$out/compare-memory$suffix.txt"
for n in 1k 10k; do
  for _ in 1 2 3; do
    /usr/bin/time -f "$n %M" -a -o "$out/compare-memory$suffix.txt" \
      "${compare[@]}" "$work/fleet$n" --html "$work/cmp-$n.html" --csv "$work/cmp-$n.csv" >/dev/null 2>&1 || true
  done
done
cat "$out/fleet-files$suffix.txt" "$out/fleet-load$suffix.txt" "$out/fleet-memory$suffix.txt" \
  "$out/compare-memory$suffix.txt"
