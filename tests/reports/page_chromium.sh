#!/usr/bin/env bash
# The fleet page as a browser shows it: headless Chromium renders it, a click
# on a column heading sorts the machine table, and the chart's bars are drawn.
# Usage: fleet_page_chromium.sh <rigscout binary> <source root>
# Exits 77 (skipped) when chromium is not installed.
set -u
bin=$1
root=$2
command -v chromium >/dev/null || { echo "chromium is not installed (scripts/deps.sh test installs it)"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/in"
for f in "$root"/examples/*.json; do
  "$bin" --mock "$f" --json "$tmp/in/$(basename "$f")" >/dev/null
done
printf '{"CpuList": [1,' >"$tmp/in/cut.json"
"$bin" --fleet "$tmp/page.html" "$tmp/in" 2>/dev/null
[ $? -eq 65 ] || { echo "FAIL: --fleet with a cut file did not exit 65"; exit 1; }

browser=(chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run
  --disable-background-networking --disable-component-update --disable-sync
  --user-data-dir="$tmp/profile")

# The page's own script sorts; this one only clicks and reports what it saw.
cp "$tmp/page.html" "$tmp/driven.html"
cat >>"$tmp/driven.html" <<'JS'
<script>
(function () {
  var t = document.getElementById('machines');
  function column(i) {
    return Array.prototype.map.call(t.tBodies[0].rows, function (r) { return r.cells[i].textContent; });
  }
  var heads = t.tHead.rows[0].cells, seen = {};
  heads[3].click(); seen.memoryUp = column(3);
  heads[3].click(); seen.memoryDown = column(3);
  heads[1].click(); seen.processor = column(1);
  heads[10].click(); seen.overall = column(10);
  var bars = document.querySelectorAll('#chart rect.bar'), width = 0;
  Array.prototype.forEach.call(bars, function (b) { width += b.getBoundingClientRect().width; });
  seen.bars = bars.length;
  seen.barWidth = width;
  seen.skipped = document.querySelectorAll('#unreadable tr').length - 1;
  var out = document.createElement('pre');
  out.id = 'seen';
  out.textContent = JSON.stringify(seen);
  document.body.appendChild(out);
})();
</script>
JS
timeout 120 "${browser[@]}" --dump-dom "file://$tmp/driven.html" >"$tmp/dom.html" 2>"$tmp/chromium.log"
timeout 120 "${browser[@]}" --window-size=1280,900 --screenshot="$tmp/shot.png" "file://$tmp/page.html" \
  >/dev/null 2>>"$tmp/chromium.log"

python3 - "$tmp/dom.html" <<'PY' || { cat "$tmp/chromium.log"; exit 1; }
import html, json, re, sys

dom = open(sys.argv[1], encoding="utf-8").read()
m = re.search(r'<pre id="seen">(.*?)</pre>', dom, re.S)
assert m, "the driving script did not run: " + dom[:300]
seen = json.loads(html.unescape(m.group(1)))
up = [int(x) for x in seen["memoryUp"]]
assert up == sorted(up), "memory ascending: %s" % up
assert [int(x) for x in seen["memoryDown"]] == sorted(up, reverse=True), "memory descending"
assert seen["processor"] == sorted(seen["processor"], key=str.lower), seen["processor"]
rank = {"PASS": 0, "MINSPEC": 1, "UNKNOWN": 2, "FAIL": 3}
assert [rank[v] for v in seen["overall"]] == sorted(rank[v] for v in seen["overall"]), seen["overall"]
assert seen["bars"] >= 3 and seen["barWidth"] > 100, seen
assert seen["skipped"] == 1, seen

print("fleet page: rendered, sorted")
PY
# The screenshot: the chart's FAIL red, which nothing else on the page uses.
red=$(python3 "$root/tests/compat/count_colour.py" "$tmp/shot.png" c62828) || { cat "$tmp/chromium.log"; exit 1; }
[ "$red" -gt 500 ] || { echo "FAIL: the chart's bars are not on the screenshot ($red red pixels)"; exit 1; }
echo "fleet page: chart drawn ($red bar pixels)"
