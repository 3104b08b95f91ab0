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
  seen.rows = Array.prototype.map.call(t.tBodies[0].rows, function (r) {
    return Array.prototype.map.call(r.cells, function (c) { return c.textContent; });
  });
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
