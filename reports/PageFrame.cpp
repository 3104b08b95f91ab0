/*
 * Builds the HTML pages about many machines by appending pieces to one string that the caller
 * owns. The calls have to follow the order of the page: AppendPageStart, the caller's own
 * sections, AppendMachineTableStart, one row per machine, then AppendPageEnd.
 * AppendMachineTableStart leaves the table body open and AppendPageEnd closes it, so the two
 * belong together. Cell text is escaped where the cell is written, while headings, notes and
 * attributes go in as ready HTML. Style, script and cells are tied together only by the ids,
 * classes and attributes they share.
 */
#include "reports/PageFrame.h"

#include "ToolVersion.h"

namespace HVX {
namespace Reports {

using namespace Compat;

namespace {

// The classes v0 to v3 are the ranks from VerdictRank, and the id machines is the one
// AppendMachineTableStart writes, so a rename has to be made on both sides. The raw string keeps
// the backslashes, which lets \25B2 and \25BC reach the browser as CSS escapes.
const char kPageStyle[] = R"(body{font-family:Arial,Helvetica,sans-serif;background:#f0f0f0;margin:0;color:#222}
main{max-width:1400px;margin:24px auto;background:#fff;border-radius:10px;padding:24px 32px}
h1{font-size:24px;margin:0 0 4px}h2{font-size:18px;margin:28px 0 8px}
p.note{color:#555;margin:4px 0}
table{border-collapse:collapse}td,th{padding:4px 8px;border-bottom:1px solid #ddd;text-align:left;vertical-align:top}
#counts td{font-size:20px}
#machines th{cursor:pointer;background:#e8e8e8;user-select:none;white-space:nowrap}
#machines th[aria-sort=ascending]::after{content:" \25B2"}#machines th[aria-sort=descending]::after{content:" \25BC"}
.v0{color:#2e7d32}.v1{color:#1565c0}.v2{color:#b26a00;font-weight:bold}.v3{color:#b71c1c;font-weight:bold}
.id{color:#555;font-size:85%}td.moved{background:#fff3cd}table.moves td{text-align:right;min-width:60px}.tops{display:flex;gap:32px;flex-wrap:wrap}.tops table{min-width:300px}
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

// The heading gives the count even when it is 0; below it then stands the note instead of a table.
void AppendSkippedSection(std::string& out, const std::vector<FleetSkipped>& skipped)
{
    out += "<h2 id=\"skipped\">Files not read (" + std::to_string(skipped.size()) + ")</h2>\n";
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& f : skipped)
        rows.emplace_back(f.File, f.Reason);
    AppendTwoColumnTable(out, {" id=\"unreadable\"", "File", "Reason", "Every file was read.", "\n"}, rows);
}

// Short headings keep the table on one screen; the full name is the tooltip.
void AppendCategoryHeadings(std::string& out)
{
    // Index k picks both the tooltip and the short name, so this order must follow
    // FleetCategoryName. If kFleetCategories grows, a name left out here becomes a null pointer.
    const char* const shortNames[kFleetCategories] = {"OS", "RAM", "USB", "CPU", "GPU"};
    // data-num makes the sort script compare data-k as numbers, so the cells below these headings
    // need a data-k.
    for (std::size_t k = 0; k < kFleetCategories; ++k)
        out += std::string("<th data-num title=\"") + FleetCategoryName(k) + "\">" + shortNames[k] + "</th>";
}

}  // namespace

// One pass over the input, so an ampersand written here is not escaped again, but text that is
// already HTML would be escaped twice. Both quote characters are covered, so the result also fits
// inside a quoted attribute. UTF-8 bytes above ASCII pass through unchanged.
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
    // Reached only by a number that is no enumerator. Without a default label, a compiler can warn
    // when a new verdict is not handled above.
    return "error";
}

// The rank must stay a single digit, because AppendVerdictCell turns it into one character. A
// value out of range shares rank 3 with FAIL.
int VerdictRank(CompatResult r)
{
    switch (r) {
    case CompatResult::PASS: return 0;
    case CompatResult::MINSPEC: return 1;
    case CompatResult::UNKNOWN: return 2;
    default: return 3;
    }
}

void AppendPageStart(std::string& out, const std::string& title, const std::string& heading, const std::string& note)
{
    out += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
           "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
           "script-src 'unsafe-inline'\">\n<title>";
    // Only the title is escaped here; heading and note go in as they are, so the caller escapes
    // any outside text in them.
    AppendHtmlEscaped(out, title);
    out += "</title>\n<style>";
    out += kPageStyle;
    out += "</style></head><body><main>\n<h1>" + heading + "</h1>\n<p class=\"note\">" + note + " Written by rigscout ";
    out += HVX::ToolVersion;
    out += ".</p>\n";
}

// The sort script takes the cell with the same index as the clicked heading, so each row needs its
// cells in exactly this order, including those that match `middle` and `last`.
void AppendMachineTableStart(std::string& out, const char* middle, const char* last)
{
    out += "<table id=\"machines\"><thead><tr><th>Machine</th><th>Processor</th><th>Graphics adapter</th>";
    out += middle;
    AppendCategoryHeadings(out);
    out += "<th data-num>Overall</th>";
    out += last;
    out += "<th>File</th></tr></thead><tbody>\n";
}

void AppendMachineRowEnd(std::string& out, std::string_view file)
{
    AppendCells(out, {file});
    out += "</tr>\n";
}

// The script runs as soon as the browser reaches it and looks the table up by id, so it has to
// come after the table.
void AppendPageEnd(std::string& out, const std::vector<FleetSkipped>& skipped)
{
    out += "</tbody></table>\n";
    AppendSkippedSection(out, skipped);
    out += "</main><script>";
    out += kSortScript;
    out += "</script></body></html>\n";
}

void AppendVerdictCell(std::string& out, CompatResult r)
{
    // MINSPEC has rank 1, which gives the class v1 for the colour and the data-k 1 for sorting.
    const std::string rank(1, static_cast<char>('0' + VerdictRank(r)));
    out += "<td class=\"v" + rank + "\" data-k=\"" + rank + "\">" + VerdictText(r) + "</td>";
}

void AppendTwoColumnTable(std::string& out, const TwoColumns& table,
                          const std::vector<std::pair<std::string, std::string>>& rows)
{
    // With no rows there is no table element, so the id in TableAttributes is not on the page
    // either.
    if (rows.empty()) {
        out += std::string("<p class=\"note\">") + table.None + "</p>" + table.LineEnd;
        return;
    }
    // TableAttributes follows the tag name directly, so it must begin with a space or be empty.
    out += std::string("<table") + table.TableAttributes + "><tr><th>" + table.First + "</th><th>" + table.Second +
           "</th></tr>" + table.LineEnd;
    for (const auto& [first, second] : rows) {
        out += "<tr>";
        AppendCells(out, {first, second});
        out += std::string("</tr>") + table.LineEnd;
    }
    out += std::string("</table>") + table.LineEnd;
}

void AppendCells(std::string& out, std::initializer_list<std::string_view> texts)
{
    for (std::string_view text : texts) {
        out += "<td>";
        AppendHtmlEscaped(out, text);
        out += "</td>";
    }
}

}  // namespace Reports
}  // namespace HVX
