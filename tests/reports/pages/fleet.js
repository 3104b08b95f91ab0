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
  seen.files = column(11);
  seen.made = document.getElementById('made').textContent;
  var superseded = document.getElementById('superseded');
  seen.superseded = superseded ? superseded.textContent : null;
  var mockRuns = document.getElementById('mock-runs');
  seen.mockRuns = mockRuns ? mockRuns.textContent : null;
  seen.mockFiles = Array.prototype.map.call(document.querySelectorAll('#mock tr'), function (r) {
    return r.cells[r.cells.length - 1].textContent;
  }).slice(1);
  var bars = document.querySelectorAll('#chart rect.bar'), width = 0;
  Array.prototype.forEach.call(bars, function (b) { width += b.getBoundingClientRect().width; });
  seen.bars = bars.length;
  seen.barWidth = width;
  seen.skipped = document.querySelectorAll('#unreadable tr').length - 1;
  seen.remediation = Array.prototype.map.call(document.querySelectorAll('#remediation li'), function (li) {
    return [li.id, li.textContent, li.getBoundingClientRect().height];
  });
  var out = document.createElement('pre');
  out.id = 'seen';
  out.textContent = JSON.stringify(seen);
  document.body.appendChild(out);
})();
</script>
