/*
 * Builds a CSV table in memory and hands it over whole or in pieces. Cells are added in column
 * order and EndRow closes the row, which resets the flag that decides whether a separator comes
 * first.
 */
#include "reports/Csv.h"

#include <utility>

namespace HVX {
namespace Reports {

bool IsCsvSeparatorName(std::string_view name)
{
    return name == "," || name == ";" || name == "tab";
}

char CsvSeparator(std::string_view name)
{
    return name == "tab" ? '\t' : name.empty() ? ',' : name[0];
}

CsvWriter::CsvWriter(char separator, std::size_t expectedBytes) : separator_(separator)
{
    out_.reserve(expectedBytes);
    // Spreadsheets read the file as UTF-8 only with the mark.
    out_ = "\xEF\xBB\xBF";
}

void CsvWriter::Header(std::initializer_list<std::string_view> names)
{
    for (std::string_view name : names)
        Fixed(name);
    EndRow();
}

void CsvWriter::Text(std::string_view text)
{
    Cell(text, true);
}

void CsvWriter::Fixed(std::string_view text)
{
    Cell(text, false);
}

void CsvWriter::EndRow()
{
    out_ += "\r\n";
    rowStarted_ = false;
}

bool CsvWriter::WriteTo(std::ostream& out)
{
    out.write(out_.data(), static_cast<std::streamsize>(out_.size()));
    // The byte-order mark leaves with the first piece and is not put back, so later pieces simply
    // continue the table.
    out_.clear();
    return static_cast<bool>(out);
}

void CsvWriter::Cell(std::string_view text, bool defuse)
{
    if (rowStarted_)
        out_ += separator_;
    rowStarted_ = true;
    std::string cell;
    if (defuse && !text.empty() &&
        (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@' || text[0] == '\t' || text[0] == '\r'))
        cell += '\'';
    cell.append(text);
    // The apostrophe is already in the cell here, so with ';' as separator the text =1;2 is
    // written as "'=1;2", inside the quotes.
    if (cell.find_first_of(std::string{separator_, '"', '\r', '\n'}) == std::string::npos) {
        out_ += cell;
        return;
    }
    out_ += '"';
    for (char c : cell) {
        if (c == '"')
            out_ += '"';
        out_ += c;
    }
    out_ += '"';
}

}  // namespace Reports
}  // namespace HVX
