#pragma once
// What every page about many machines shares, so the fleet page and the
// comparison page look alike and escape alike: the escaping, the frame with its
// style and sort script, the verdict cells and headings, and the list of files
// not read.

#include "machine/CompatReport.h"
#include "reports/Fleet.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace HVX {
namespace Reports {

using Compat::CompatResult;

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

// The head of the machine table every page ends with (id "machines"): the
// machine, processor and adapter, `middle` (heading cells, HTML), the five
// categories, the overall verdict, `last` (heading cells) and the file.
void AppendMachineTableStart(std::string& out, const char* middle, const char* last);
// The end of a machine's row: its file.
void AppendMachineRowEnd(std::string& out, std::string_view file);

// The close of the machine table, the "Files not read" section (a table with
// id "unreadable", or a note), then the close of <main> and the script that
// sorts the machine table by the clicked column (cells with data-k by that number).
void AppendPageEnd(std::string& out, const std::vector<FleetSkipped>& skipped);

// A table of two text columns, or the note `none` when there is no row; each
// row and the table end with `lineEnd`.
struct TwoColumns {
    const char* TableAttributes;  // e.g. " id=\"unreadable\""
    const char* First;
    const char* Second;
    const char* None;
    const char* LineEnd;
};
void AppendTwoColumnTable(std::string& out, const TwoColumns& table,
                          const std::vector<std::pair<std::string, std::string>>& rows);

// One escaped cell per text: "<td>text</td>".
void AppendCells(std::string& out, std::initializer_list<std::string_view> texts);

// A verdict cell, coloured and sortable by rank.
void AppendVerdictCell(std::string& out, CompatResult result);

}  // namespace Reports
}  // namespace HVX
