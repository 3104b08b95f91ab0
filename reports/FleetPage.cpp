// The fleet page and the fleet CSV. Every text that came from a results file
// (names, device ids, file names) is escaped here and nowhere else.

#include "ToolVersion.h"
#include "compat/Fleet.h"
#include "compat/FleetPageParts.h"

#include <cstdio>

namespace HVX {
namespace Compat {

void AppendHtmlEscaped(std::string& out, std::string_view text)
{
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c; break;
        }
    }
}

const char* VerdictText(CompatResult r)
{
    switch (r) {
    case CompatResult::PASS: return "PASS";
    case CompatResult::MINSPEC: return "MINSPEC";
    case CompatResult::FAIL: return "FAIL";
    case CompatResult::UNKNOWN: return "UNKNOWN";
    }
    return "error";
}

int VerdictRank(CompatResult r)
{
    switch (r) {
    case CompatResult::PASS: return 0;
    case CompatResult::MINSPEC: return 1;
    case CompatResult::UNKNOWN: return 2;
    default: return 3;
    }
}

namespace {

std::string Percent(std::size_t part, std::size_t whole)
{
    char text[16];
    std::snprintf(text, sizeof text, "%.1f%%",
                  whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0);
    return text;
}

void AppendChart(std::string& out, const FleetSummary& s, std::size_t machines)
{
    const int labelWidth = 150, barWidth = 560, rowHeight = 30, top = 28;
    const int height = top + rowHeight * static_cast<int>(kFleetCategories) + 8;
    out += "<svg id=\"chart\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
           std::to_string(labelWidth + barWidth + 60) + "\" height=\"" + std::to_string(height) +
           "\" role=\"img\" aria-label=\"Machines held back per category\">";
    struct Segment {
        CompatResult verdict;
        const char* colour;
    } segments[] = {
        {CompatResult::FAIL, "#c62828"}, {CompatResult::UNKNOWN, "#f9a825"}, {CompatResult::MINSPEC, "#1565c0"}};
    int legendX = labelWidth;
    for (const auto& seg : segments) {
        out += "<rect x=\"" + std::to_string(legendX) + "\" y=\"6\" width=\"12\" height=\"12\" fill=\"" + seg.colour +
               "\"/><text x=\"" + std::to_string(legendX + 16) + "\" y=\"17\" font-size=\"12\">" +
               VerdictText(seg.verdict) + "</text>";
        legendX += 100;
    }
    int row = 0;
    for (std::size_t k : s.HeldBackOrder) {
        const int y = top + rowHeight * row++;
        out +=
            "<text x=\"0\" y=\"" + std::to_string(y + 18) + "\" font-size=\"13\">" + FleetCategoryName(k) + "</text>";
        double x = labelWidth;
        std::size_t total = 0;
        for (const auto& seg : segments) {
            const std::size_t n = s.PerCategory[k][static_cast<std::size_t>(seg.verdict)];
            total += n;
            if (n == 0 || machines == 0)
                continue;
            const double w = barWidth * static_cast<double>(n) / static_cast<double>(machines);
            char rect[160];
            std::snprintf(rect, sizeof rect,
                          "<rect class=\"bar\" x=\"%.1f\" y=\"%d\" width=\"%.1f\" height=\"20\" fill=\"%s\">", x, y + 4,
                          w, seg.colour);
            out += rect;
            out += std::string("<title>") + VerdictText(seg.verdict) + ": " + std::to_string(n) + "</title></rect>";
            x += w;
        }
        out += "<text x=\"" + std::to_string(static_cast<int>(x) + 6) + "\" y=\"" + std::to_string(y + 18) +
               "\" font-size=\"12\">" + std::to_string(total) + "</text>";
    }
    out += "</svg>\n";
}

void AppendTop(std::string& out, const char* title, const std::vector<FleetCount>& list)
{
    out += "<div><h3>";
    out += title;
    out += "</h3>";
    if (list.empty()) {
        out += "<p class=\"note\">none</p></div>";
        return;
    }
    out += "<table><tr><th>Component</th><th>Machines</th></tr>";
    for (const auto& c : list) {
        out += "<tr><td>";
        AppendHtmlEscaped(out, c.Name);
        out += "</td><td>" + std::to_string(c.Machines) + "</td></tr>";
    }
    out += "</table></div>";
}

const char kPageStyle[] = R"(body{font-family:Arial,Helvetica,sans-serif;background:#f0f0f0;margin:0;color:#222}
main{max-width:1400px;margin:24px auto;background:#fff;border-radius:10px;padding:24px 32px}
h1{font-size:24px;margin:0 0 4px}h2{font-size:18px;margin:28px 0 8px}
p.note{color:#555;margin:4px 0}
table{border-collapse:collapse}td,th{padding:4px 8px;border-bottom:1px solid #ddd;text-align:left;vertical-align:top}
#counts td{font-size:20px}
#machines th{cursor:pointer;background:#e8e8e8;user-select:none;white-space:nowrap}
#machines th[aria-sort=ascending]::after{content:" \25B2"}#machines th[aria-sort=descending]::after{content:" \25BC"}
.v0{color:#2e7d32}.v1{color:#1565c0}.v2{color:#b26a00;font-weight:bold}.v3{color:#b71c1c;font-weight:bold}
.dup{background:#fff3cd}td.moved{background:#fff3cd}table.moves td{text-align:right;min-width:60px}.tops{display:flex;gap:32px;flex-wrap:wrap}.tops table{min-width:300px}
)";

// Sorts the machine table by the clicked column; cells with data-k sort by
// that number, others by their text. Runs only on this page's own table.
const char kSortScript[] = R"((function(){var t=document.getElementById('machines');if(!t)return;
var hs=t.tHead.rows[0].cells;Array.prototype.forEach.call(hs,function(th,col){th.addEventListener('click',function(){
var dir=th.getAttribute('aria-sort')==='ascending'?-1:1;Array.prototype.forEach.call(hs,function(h){h.removeAttribute('aria-sort');});
th.setAttribute('aria-sort',dir===1?'ascending':'descending');var num=th.hasAttribute('data-num');var tb=t.tBodies[0];
var rows=Array.prototype.map.call(tb.rows,function(r,i){var c=r.cells[col];return{r:r,i:i,k:num?parseFloat(c.getAttribute('data-k')):c.textContent};});
rows.sort(function(a,b){var d=num?a.k-b.k:a.k.localeCompare(b.k);return d?dir*d:a.i-b.i;});
var f=document.createDocumentFragment();rows.forEach(function(x){f.appendChild(x.r);});tb.appendChild(f);});});})();
)";

}  // namespace

void AppendPageStart(std::string& out, const std::string& title)
{
    out += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
           "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
           "script-src 'unsafe-inline'\">\n<title>";
    AppendHtmlEscaped(out, title);
    out += "</title>\n<style>";
    out += kPageStyle;
    out += "</style></head><body><main>\n";
}

void AppendPageEnd(std::string& out)
{
    out += "</main><script>";
    out += kSortScript;
    out += "</script></body></html>\n";
}

void AppendSkippedSection(std::string& out, const std::vector<FleetSkipped>& skipped)
{
    out += "<h2 id=\"skipped\">Files not read (" + std::to_string(skipped.size()) + ")</h2>\n";
    if (skipped.empty()) {
        out += "<p class=\"note\">Every file was read.</p>\n";
        return;
    }
    out += "<table id=\"unreadable\"><tr><th>File</th><th>Reason</th></tr>\n";
    for (const auto& f : skipped) {
        out += "<tr><td>";
        AppendHtmlEscaped(out, f.File);
        out += "</td><td>";
        AppendHtmlEscaped(out, f.Reason);
        out += "</td></tr>\n";
    }
    out += "</table>\n";
}

void AppendVerdictCell(std::string& out, CompatResult r)
{
    const std::string rank(1, static_cast<char>('0' + VerdictRank(r)));
    out += "<td class=\"v" + rank + "\" data-k=\"" + rank + "\">" + VerdictText(r) + "</td>";
}

void AppendCsvCell(std::string& out, std::string_view text, char separator, bool defuse)
{
    std::string cell;
    // A spreadsheet runs a cell that starts like a formula; an apostrophe keeps it text.
    if (defuse && !text.empty() &&
        (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@' || text[0] == '\t' || text[0] == '\r'))
        cell += '\'';
    cell.append(text);
    if (cell.find_first_of(std::string{separator, '"', '\r', '\n'}) == std::string::npos) {
        out += cell;
        return;
    }
    out += '"';
    for (char c : cell) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

std::string WriteFleetHtml(const FleetReport& fleet)
{
    const FleetSummary s = SummarizeFleet(fleet);
    const std::size_t total = fleet.Machines.size();
    // Sized up front: at 10,000 machines a doubling would briefly hold the page twice.
    std::size_t estimate = 16384;
    for (const auto& m : fleet.Machines)
        estimate += 420 + (m.Id.size() + m.Cpu.size() + m.Adapter.size() + m.Os.size() + m.File.size()) * 11 / 10;
    for (const auto& f : fleet.Skipped)
        estimate += 64 + (f.File.size() + f.Reason.size()) * 11 / 10;
    std::string out;
    out.reserve(estimate);
    AppendPageStart(out, "Halvex Vesk readiness: " + std::to_string(total) + " machines");
    out += "<h1>Halvex Vesk readiness of " + std::to_string(total) + " machines</h1>\n";
    out += "<p class=\"note\">Results files and saved pages keep the verdicts they recorded; mock machines were judged "
           "with ";
    AppendHtmlEscaped(out, fleet.DatabaseLabel.empty() ? std::string("the built-in database") : fleet.DatabaseLabel);
    out += ". Written by rigscout ";
    out += HVX::ToolVersion;
    out += ".</p>\n";

    out += "<h2>Overall verdicts</h2>\n<table id=\"counts\"><tr>";
    const CompatResult order[] = {CompatResult::PASS, CompatResult::MINSPEC, CompatResult::FAIL, CompatResult::UNKNOWN};
    for (CompatResult r : order)
        out += std::string("<th>") + VerdictText(r) + "</th>";
    out += "</tr><tr>";
    for (CompatResult r : order) {
        const std::size_t n = s.Overall[static_cast<std::size_t>(r)];
        out += "<td id=\"count-" + std::string(VerdictText(r)) + "\">" + std::to_string(n) + " <small>(" +
               Percent(n, total) + ")</small></td>";
    }
    out += "</tr></table>\n";

    const std::size_t worst = s.HeldBackOrder.front();
    const std::size_t worstCount = s.PerCategory[worst][static_cast<std::size_t>(CompatResult::FAIL)] +
                                   s.PerCategory[worst][static_cast<std::size_t>(CompatResult::UNKNOWN)];
    out += "<h2>What holds machines back</h2>\n<p class=\"note\">";
    if (worstCount == 0)
        out += "No category fails or is undecided on any machine.";
    else
        out += std::string(FleetCategoryName(worst)) + " holds back the most machines: " + std::to_string(worstCount) +
               " fail or are undecided there.";
    out += "</p>\n";
    AppendChart(out, s, total);

    out += "<h2>Most common blocking components</h2>\n<div class=\"tops\">";
    AppendTop(out, "Graphics adapters", s.Adapters);
    AppendTop(out, "Processors", s.Processors);
    AppendTop(out, "Graphics drivers not accepted", s.Drivers);
    out += "</div>\n";

    if (!s.DuplicateIds.empty()) {
        out += "<h2 id=\"duplicates\">Device ids in more than one file</h2>\n<p class=\"note\">" +
               std::to_string(s.DuplicateIds.size()) +
               " device ids appear in more than one file (the same machine saved twice, or a copied file). Every "
               "file is listed in the table, marked &#9888;.</p>\n<ul>";
        for (const auto& d : s.DuplicateIds) {
            out += "<li>";
            AppendHtmlEscaped(out, d.Name);
            out += ": " + std::to_string(d.Machines) + " files</li>";
        }
        out += "</ul>\n";
    }

    out += "<h2>Machines</h2>\n<p class=\"note\">Click a column heading to sort.</p>\n"
           "<table id=\"machines\"><thead><tr><th>Machine</th><th>Processor</th><th>Graphics adapter</th>"
           "<th data-num>Memory (MiB)</th><th>Operating system</th>";
    // Short headings keep eleven columns on one screen; the full name is the tooltip.
    const char* const shortNames[kFleetCategories] = {"OS", "RAM", "USB", "CPU", "GPU"};
    for (std::size_t k = 0; k < kFleetCategories; ++k)
        out += std::string("<th data-num title=\"") + FleetCategoryName(k) + "\">" + shortNames[k] + "</th>";
    out += "<th data-num>Overall</th><th>File</th></tr></thead><tbody>\n";
    for (const auto& m : fleet.Machines) {
        out += m.DuplicateId ? "<tr class=\"dup\"><td>&#9888; " : "<tr><td>";
        AppendHtmlEscaped(out, m.Id);
        out += "</td><td>";
        AppendHtmlEscaped(out, m.Cpu);
        out += "</td><td>";
        AppendHtmlEscaped(out, m.Adapter);
        out += "</td><td data-k=\"" + std::to_string(m.RamMb) + "\">" +
               (m.RamMb < 0 ? std::string("not read") : std::to_string(m.RamMb)) + "</td><td>";
        AppendHtmlEscaped(out, m.Os);
        out += "</td>";
        for (std::size_t k = 0; k < kFleetCategories; ++k)
            AppendVerdictCell(out, m.Results[k]);
        AppendVerdictCell(out, m.Overall);
        out += "<td>";
        AppendHtmlEscaped(out, m.File);
        out += "</td></tr>\n";
    }
    out += "</tbody></table>\n";

    AppendSkippedSection(out, fleet.Skipped);
    AppendPageEnd(out);
    return out;
}

std::string WriteFleetCsv(const FleetReport& fleet, char separator)
{
    std::size_t estimate = 512;
    for (const auto& m : fleet.Machines)
        estimate +=
            120 +
            (m.Id.size() + m.Cpu.size() + m.Adapter.size() + m.Driver.size() + m.Os.size() + m.File.size()) * 11 / 10;
    std::string out;
    out.reserve(estimate);
    out = kCsvByteOrderMark;
    const char* header[] = {"Machine",           "Duplicate device id",
                            "Processor",         "Graphics adapter",
                            "Graphics driver",   "Memory (MiB)",
                            "Operating system",  "Operating system verdict",
                            "Memory verdict",    "USB verdict",
                            "Processor verdict", "Graphics verdict",
                            "Overall",           "File"};
    bool first = true;
    for (const char* h : header) {
        if (!first)
            out += separator;
        first = false;
        AppendCsvCell(out, h, separator, false);
    }
    out += "\r\n";
    for (const auto& m : fleet.Machines) {
        auto cell = [&](std::string_view text, bool defuse = true) {
            AppendCsvCell(out, text, separator, defuse);
            out += separator;
        };
        cell(m.Id);
        cell(m.DuplicateId ? "yes" : "no", false);
        cell(m.Cpu);
        cell(m.Adapter);
        cell(m.Driver);
        // A number the program wrote itself; an unread size stays empty rather than -1.
        cell(m.RamMb < 0 ? std::string() : std::to_string(m.RamMb), false);
        cell(m.Os);
        for (std::size_t k = 0; k < kFleetCategories; ++k)
            cell(VerdictText(m.Results[k]), false);
        cell(VerdictText(m.Overall), false);
        AppendCsvCell(out, m.File, separator, true);
        out += "\r\n";
    }
    return out;
}

}  // namespace Compat
}  // namespace HVX
