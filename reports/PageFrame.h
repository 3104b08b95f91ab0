#pragma once
// What every page about many machines shares, so the fleet page and the
// comparison page look alike and escape alike: the escaping, the frame with its
// style and sort script, the verdict cells and headings, and the list of files
// not read.

#include "reports/Fleet.h"
#include "machine/CompatReport.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace HVX {
namespace Compat {

// Every text that came from a file or a database goes through this.
void AppendHtmlEscaped(std::string& out, std::string_view text);

// "PASS", "MINSPEC", "FAIL", "UNKNOWN" ("error" for a value out of range).
const char* VerdictText(CompatResult result);
// Sort rank of a verdict: better first, FAIL last.
int VerdictRank(CompatResult result);

// The page up to the opening of <main>, no file, script or font from
// elsewhere, then the heading and a note ending in the program and version
// that wrote it. `note` is HTML already.
void AppendPageStart(std::string& out, const std::string& title, const std::string& heading, const std::string& note);

// The "Files not read" section (a table with id "unreadable", or a note), then
// the close of <main> and the script that sorts the table with id "machines"
// by the clicked column (cells with data-k by that number).
void AppendPageEnd(std::string& out, const std::vector<FleetSkipped>& skipped);

// One escaped cell per text: "<td>text</td>".
void AppendCells(std::string& out, std::initializer_list<std::string_view> texts);

// A verdict cell, coloured and sortable by rank.
void AppendVerdictCell(std::string& out, CompatResult result);

// The five category columns of a machine table: short headings keep the
// table on one screen; the full name is the tooltip.
void AppendCategoryHeadings(std::string& out);

}  // namespace Compat
}  // namespace HVX
