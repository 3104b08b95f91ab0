#pragma once
// What every page and CSV about many machines shares with the fleet page, so
// they look alike and escape alike: the escaping, the page frame with its
// style and sort script, the verdict cells, the list of files not read, and
// the CSV cell rules.

#include "compat/Fleet.h"
#include "machine/CompatReport.h"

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

// The page up to the opening of <main>: no file, script or font from
// elsewhere, the fleet page's style.
void AppendPageStart(std::string& out, const std::string& title);
// Closes <main> and adds the script that sorts the table with id "machines"
// by the clicked column (cells with data-k by that number).
void AppendPageEnd(std::string& out);

// A verdict cell, coloured and sortable by rank.
void AppendVerdictCell(std::string& out, CompatResult result);

// The "Files not read" section: a table with id "unreadable", or a note.
void AppendSkippedSection(std::string& out, const std::vector<FleetSkipped>& skipped);

// The CSV begins with it, so spreadsheets read the file as UTF-8.
inline constexpr const char* kCsvByteOrderMark = "\xEF\xBB\xBF";

// One CSV cell, RFC 4180 quoting; with `defuse`, a text beginning with = + - @
// (or a tab or CR) gets a leading apostrophe so it is never read as a formula.
void AppendCsvCell(std::string& out, std::string_view text, char separator, bool defuse);

}  // namespace Compat
}  // namespace HVX
