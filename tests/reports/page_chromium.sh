#!/usr/bin/env bash
# A machines page as a browser shows it: headless Chromium renders it, a driving
# script (pages/<page>.js) clicks the machine table's headings and reports what it
# saw, pages/<page>_check.py holds that against what the page promises, and a
# screenshot shows the colour only the page's own marks use.
#   fleet    the fleet page: sorting, repeated runs counted once, the chart's bars (the FAIL red)
#   compare  the comparison page: sorting by the verdict under NEW, the changed cells marked
# Usage: page_chromium.sh fleet|compare <rigscout binary> <source root>
# Exits 77 (skipped) when chromium is not installed.
set -u
page=$1
bin=$2
root=$3
here=$root/tests/reports
command -v chromium >/dev/null || { echo "chromium is not installed (scripts/deps.sh test installs it)"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/in"
for f in "$root"/examples/*.json; do
  "$bin" --mock "$f" --json "$tmp/in/$(basename "$f")" >/dev/null
done
printf '{"CpuList": [1,' >"$tmp/in/cut.json"

db=$root/ui/resources/Compatibility.json
case $page in
fleet)
  python3 "$here/pages/fleet_runs.py" "$tmp/in/old-machine.json" "$tmp/in/recommended-desktop.json" "$tmp/in/runs"
  "$bin" --fleet "$tmp/page.html" "$tmp/in" 2>/dev/null
  [ $? -eq 65 ] || { echo "FAIL: --fleet with a cut file did not exit 65"; exit 1; }
  size=1280,900 colour=c62828 what="the chart's bars"
  ;;
compare)
  python3 "$here/pages/compare_new_db.py" "$db" "$tmp/new.json"
  "$bin" --compare-db "$db" "$tmp/new.json" "$tmp/in" --html "$tmp/page.html" >/dev/null 2>&1
  [ $? -eq 1 ] || { echo "FAIL: --compare-db with changed verdicts did not exit 1"; exit 1; }
  size=1400,1400 colour=fff3cd what="the changed cells' marks"
  ;;
*)
  echo "usage: page_chromium.sh fleet|compare <rigscout binary> <source root>" >&2
  exit 2
  ;;
esac

browser=(chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run
  --disable-background-networking --disable-component-update --disable-sync
  --user-data-dir="$tmp/profile")

# The page's own script sorts; the driving one only clicks and reports what it saw.
cat "$tmp/page.html" "$here/pages/$page.js" >"$tmp/driven.html"
timeout 120 "${browser[@]}" --dump-dom "file://$tmp/driven.html" >"$tmp/dom.html" 2>"$tmp/chromium.log"
timeout 120 "${browser[@]}" --window-size=$size --screenshot="$tmp/shot.png" "file://$tmp/page.html" \
  >/dev/null 2>>"$tmp/chromium.log"

python3 - "$tmp/dom.html" "$tmp/seen.json" <<'PY' || { cat "$tmp/chromium.log"; exit 1; }
import html, re, sys

dom = open(sys.argv[1], encoding="utf-8").read()
m = re.search(r'<pre id="seen">(.*?)</pre>', dom, re.S)
assert m, "the driving script did not run: " + dom[:300]
open(sys.argv[2], "w", encoding="utf-8").write(html.unescape(m.group(1)))
PY
python3 "$here/pages/${page}_check.py" "$tmp/seen.json" || exit 1
pixels=$(python3 "$here/count_colour.py" "$tmp/shot.png" $colour) || { cat "$tmp/chromium.log"; exit 1; }
[ "$pixels" -gt 500 ] || { echo "FAIL: $what are not on the screenshot ($pixels pixels of #$colour)"; exit 1; }
echo "$page page: $what on the screenshot ($pixels pixels)"
