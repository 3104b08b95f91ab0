#!/usr/bin/env bash
# The comparison page (rigscout --compare-db ... --html) as a browser shows it:
# headless Chromium renders it, a click on a column heading sorts the machine
# table by the verdict under NEW, and the changed cells are marked.
# Usage: compare_page_chromium.sh <rigscout binary> <source root>
# Exits 77 (skipped) when chromium is not installed.
set -u
bin=$1
root=$2
command -v chromium >/dev/null || { echo "chromium is not installed (scripts/deps.sh test installs it)"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
db=$root/ui/resources/Compatibility.json
mkdir -p "$tmp/in"
for f in "$root"/examples/*.json; do
  "$bin" --mock "$f" --json "$tmp/in/$(basename "$f")" >/dev/null
done
printf '{"CpuList": [1,' >"$tmp/in/cut.json"
# NEW: the i7-4790K key leaves the white list (recommended desktop: CPU PASS -> UNKNOWN),
# the RX 470 revision CF moves up to it (minimum desktop: GPU MINSPEC -> PASS) and the
# RX 480 entry goes (recommended and outdated-driver desktops: GPU to FAIL).
python3 - "$db" "$tmp/new.json" <<'PY'
import json, sys
db = json.load(open(sys.argv[1]))
db["CpuWhiteList"] = [e for e in db["CpuWhiteList"] if (e.get("CoreType"), e.get("Generation"), e.get("PerfTag"), e.get("Flags")) != (7, 4, 790, "K")]
db["VideoCardWhiteList"] = [e for e in db["VideoCardWhiteList"] if e["Name"] != "AMD RX 480"]
rx470 = [e for e in db["VideoCardMinSpecList"] if e.get("RevID") == "00CF"]
db["VideoCardMinSpecList"] = [e for e in db["VideoCardMinSpecList"] if e.get("RevID") != "00CF"]
db["VideoCardWhiteList"] += rx470
json.dump(db, open(sys.argv[2], "w"), indent=1)
PY
"$bin" --compare-db "$db" "$tmp/new.json" "$tmp/in" --html "$tmp/page.html" >/dev/null 2>&1
[ $? -eq 1 ] || { echo "FAIL: --compare-db with changed verdicts did not exit 1"; exit 1; }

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
  seen.headings = Array.prototype.map.call(heads, function (h) { return h.textContent; });
  heads[7].click(); seen.gpuUp = column(7);
  heads[7].click(); seen.gpuDown = column(7);
  heads[0].click(); seen.machines = column(0);
  seen.entries = column(9);
  seen.overallMoves = {};
  Array.prototype.forEach.call(document.querySelectorAll('#moves td'), function (td) {
    seen.overallMoves[td.id] = td.textContent;
  });
  seen.moved = document.querySelectorAll('#machines td.moved').length;
  seen.skipped = document.querySelectorAll('#unreadable tr').length - 1;
  var out = document.createElement('pre');
  out.id = 'seen';
  out.textContent = JSON.stringify(seen);
  document.body.appendChild(out);
})();
</script>
JS
timeout 120 "${browser[@]}" --dump-dom "file://$tmp/driven.html" >"$tmp/dom.html" 2>"$tmp/chromium.log"
timeout 120 "${browser[@]}" --window-size=1400,1400 --screenshot="$tmp/shot.png" "file://$tmp/page.html" \
  >/dev/null 2>>"$tmp/chromium.log"

python3 - "$tmp/dom.html" <<'PY' || { cat "$tmp/chromium.log"; exit 1; }
import html, json, re, sys

dom = open(sys.argv[1], encoding="utf-8").read()
m = re.search(r'<pre id="seen">(.*?)</pre>', dom, re.S)
assert m, "the driving script did not run: " + dom[:300]
seen = json.loads(html.unescape(m.group(1)))
assert seen["headings"][7] == "GPU" and seen["headings"][9].startswith("Entries"), seen["headings"]
# Three machines change: recommended (CPU, GPU), minimum (GPU) and outdated-driver (GPU).
assert sorted(seen["machines"]) == ["minimum-desktop.json", "outdated-driver-desktop.json",
                                    "recommended-desktop.json"], seen["machines"]
rank = {"PASS": 0, "MINSPEC": 1, "UNKNOWN": 2, "FAIL": 3}
def new(cell):
    return rank[cell.split("\u2192")[-1].strip()]
assert [new(c) for c in seen["gpuUp"]] == sorted(new(c) for c in seen["gpuUp"]), seen["gpuUp"]
assert [new(c) for c in seen["gpuDown"]] == sorted((new(c) for c in seen["gpuDown"]), reverse=True), seen["gpuDown"]
assert seen["gpuUp"][0] == "MINSPEC \u2192 PASS", seen["gpuUp"]
assert all("matched under" in e for e in seen["entries"]), seen["entries"]
assert seen["overallMoves"]["moves-PASS-FAIL"] == "1", seen["overallMoves"]
assert seen["overallMoves"]["moves-FAIL-FAIL"] == "3", seen["overallMoves"]
assert seen["moved"] >= 5, seen
assert seen["skipped"] == 1, seen

print("comparison page: rendered, sorted by the new verdict, changes marked")
PY
# The screenshot: the marked cells' background, which nothing else on the page uses.
marked=$(python3 "$root/tests/compat/count_colour.py" "$tmp/shot.png" fff3cd) || { cat "$tmp/chromium.log"; exit 1; }
[ "$marked" -gt 500 ] || { echo "FAIL: the changed cells are not marked on the screenshot ($marked pixels)"; exit 1; }
echo "comparison page: changed cells marked ($marked pixels)"
