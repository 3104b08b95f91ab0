#pragma once
// The one CSV writer of the reports: UTF-8 with a byte-order mark, RFC 4180
// quoting, CR LF line ends.

#include <cstddef>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>

namespace HVX {
namespace Reports {

// The CSV separators the command line offers: ',' (default), ';' or "tab".
bool IsCsvSeparatorName(std::string_view name);
char CsvSeparator(std::string_view name);

class CsvWriter {
public:
    // `expectedBytes` sizes the text up front: at 10,000 machines a doubling
    // would briefly hold the table twice.
    explicit CsvWriter(char separator, std::size_t expectedBytes = 0);

    void Header(std::initializer_list<std::string_view> names);
    // A text that came from a file or a database. One beginning with = + - @
    // (or a tab or CR) gets a leading apostrophe, so a spreadsheet never runs it
    // as a formula.
    void Text(std::string_view text);
    // A word or number the program wrote itself (a verdict, a size), as it is.
    void Fixed(std::string_view text);
    void EndRow();

    std::string Take() { return std::move(out_); }
    // Writes the text so far to `out` and forgets it, for a table too long to hold.
    bool WriteTo(std::ostream& out);
    std::size_t Size() const { return out_.size(); }

private:
    void Cell(std::string_view text, bool defuse);

    std::string out_;
    char separator_;
    bool rowStarted_ = false;
};

}  // namespace Reports
}  // namespace HVX
