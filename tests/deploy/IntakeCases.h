/*
 * Reads a tab-separated table of cases and builds the database text to go with a case.
 * ReadIntakeCases splits each row, turns its number cells into serials relative to n through
 * CaseNumber and its outcome through CaseOutcome. CaseDatabase then makes a text from a case's
 * Loads and Serial, so n has to be the Serial of the same built-in text. A wrong column count or
 * an unknown outcome throws instead of skipping the row.
 */
#pragma once
// The acceptance cases of deploy/DatabaseIntake.h, tests/deploy/intake_cases.tsv,
// read by the tests of both programs.

#include "deploy/DatabaseIntake.h"

#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace HVX::Testing {

struct IntakeCase {
    std::string Name;
    bool Key = true;
    std::string Signature;  // "good", "other" or "none"
    bool Loads = true;
    std::optional<std::int64_t> Serial;  // none: no member
    std::optional<std::int64_t> Account;
    std::optional<std::int64_t> Machine;
    std::optional<std::int64_t> Last;
    Deploy::IntakeStatus Outcome = Deploy::IntakeStatus::Taken;
    std::string Judges;  // "copy", "last" or "built-in"
};

// "N", "N+2", "N-1" with N the compiled-in copy's Serial; "-" and "none" are none.
inline std::optional<std::int64_t> CaseNumber(const std::string& text, std::int64_t n)
{
    if (text == "-" || text == "none")
        return std::nullopt;
    if (text.empty() || text[0] != 'N')
        throw std::runtime_error("not a number of the table: " + text);
    // stoll reads the sign as part of the number, so with n = 12 the text "N+2" gives 12 + 2 = 14
    // and "N-1" gives 11.
    return text.size() == 1 ? n : n + std::stoll(text.substr(1));
}

inline Deploy::IntakeStatus CaseOutcome(const std::string& text)
{
    const std::pair<const char*, Deploy::IntakeStatus> names[] = {
        {"Taken", Deploy::IntakeStatus::Taken},
        {"SignatureRefused", Deploy::IntakeStatus::SignatureRefused},
        {"DoesNotLoad", Deploy::IntakeStatus::DoesNotLoad},
        {"BelowFloor", Deploy::IntakeStatus::BelowFloor},
    };
    for (const auto& [name, status] : names) {
        if (text == name)
            return status;
    }
    throw std::runtime_error("not an outcome: " + text);
}

// The reverse of CaseOutcome. A new status needs a line in both, or it would be shown as "?" and
// could not be named in the table.
inline const char* CaseOutcomeName(Deploy::IntakeStatus status)
{
    switch (status) {
    case Deploy::IntakeStatus::Taken: return "Taken";
    case Deploy::IntakeStatus::SignatureRefused: return "SignatureRefused";
    case Deploy::IntakeStatus::DoesNotLoad: return "DoesNotLoad";
    case Deploy::IntakeStatus::BelowFloor: return "BelowFloor";
    }
    return "?";
}

inline std::vector<IntakeCase> ReadIntakeCases(const std::string& file, std::int64_t n)
{
    std::ifstream in(file);
    if (!in)
        throw std::runtime_error("cannot read " + file);
    std::vector<IntakeCase> cases;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields;
        std::istringstream columns(line);
        // getline yields no field after a final tab, so a row whose last column is empty has 8
        // fields and is refused below.
        for (std::string field; std::getline(columns, field, '\t');)
            fields.push_back(field);
        if (fields.size() != 9)
            throw std::runtime_error("not 9 columns: " + line);
        IntakeCase c;
        c.Name = fields[0];
        c.Key = fields[1] == "yes";
        c.Signature = fields[2];
        c.Loads = fields[3] != "unloadable";
        // "unloadable" stands in the serial column but is no number, and CaseNumber would throw on
        // it, so Loads has to be set first.
        c.Serial = c.Loads ? CaseNumber(fields[3], n) : std::nullopt;
        c.Account = CaseNumber(fields[4], n);
        c.Machine = CaseNumber(fields[5], n);
        c.Last = CaseNumber(fields[6], n);
        c.Outcome = CaseOutcome(fields[7]);
        c.Judges = fields[8];
        cases.push_back(c);
    }
    return cases;
}

// The compiled-in copy's text with its Serial member set to `serial`, or removed,
// marked by `mark` so copies of the same number differ; not a database at all
// when `loads` is false.
inline std::string CaseDatabase(const std::string& builtIn, bool loads, const std::optional<std::int64_t>& serial,
                                const std::string& mark)
{
    if (!loads)
        return "this is no database: " + mark + "\n";
    const std::size_t start = builtIn.find("    \"Serial\":");
    // If the member was not found, start is npos and this search fails too, so both can be tested
    // together below.
    const std::size_t end = builtIn.find('\n', start);
    if (start == std::string::npos || end == std::string::npos)
        throw std::runtime_error("the compiled-in copy has no Serial line");
    const std::string member = serial ? "    \"Serial\": " + std::to_string(*serial) + ",\n" : std::string();
    // The old line is cut out with its line break, and the new one always ends in a comma, so
    // Serial must not be the last member of its object. The mark follows the whole text as a //
    // line and leaves the members alone.
    return builtIn.substr(0, start) + member + builtIn.substr(end + 1) + "// " + mark + "\n";
}

}  // namespace HVX::Testing
