// The fleet page and the fleet CSV. Every text that came from a results file
// (names, device ids, file names) is escaped here and nowhere else.

#include "reports/Csv.h"
#include "reports/Fleet.h"
#include "reports/PageFrame.h"

#include <cstdint>
#include <cstdio>

namespace HVX {
namespace Reports {

using namespace Compat;

namespace {

// A whole of 0 gives "0.0%" instead of a division by zero. Each share is rounded by itself, so a
// row need not add up to 100: three verdicts with one machine each show 33.3% three times.
std::string Percent(std::size_t part, std::size_t whole)
{
    char text[16];
    std::snprintf(text, sizeof text, "%.1f%%",
                  whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0);
    return text;
}

// A UTC instant split up by Utc(): Month counts from 1 and Day from 1, ready to print without the
// offsets that struct tm needs.
struct UtcFields {
    int Year, Month, Day, Hour, Minute, Second;
};

// The calendar is worked out here (days to civil date, proleptic Gregorian)
// rather than by gmtime: 32-bit Windows keeps time_t in 32 bits, and the
// thread-safe forms differ between Windows and POSIX.
UtcFields Utc(std::int64_t seconds)
{
    const std::int64_t day = 86400;
    std::int64_t days = seconds / day, rest = seconds % day;
    // C++ division rounds toward zero, so an instant before 1970 leaves a negative rest. For -1
    // second, days is 0 and rest -1; the correction makes them -1 and 86399, which is 1969-12-31
    // 23:59:59.
    if (rest < 0) {
        rest += day;
        --days;
    }
    // Moves day 0 from 1970-01-01 to 0000-03-01. With years that begin in March the leap day comes
    // last, so it never shifts the months before it. 2026-12-18 is day 20805, which gives z =
    // 740273.
    const std::int64_t z = days + 719468;
    // An era is 400 years, always 146097 days. Subtracting 146096 first makes the division round
    // down for negative z. In the example era is 5, and the day of the era below is 9788.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // The year of the era, 0 to 399. The terms take out the leap days before dividing by 365: 9788
    // - 6 = 9782, which gives 26.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    // The day of the March-based year, from 0: 9788 - (9490 + 6 - 0) = 292.
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // The month counted from March as 0. Five months in a row from March have 153 days, hence the
    // 153 and 5 here and in the next line: (5 * 292 + 2) / 153 = 9, and 292 - 275 + 1 = 18.
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    // Back to calendar months: 0 to 9 become March to December, 10 and 11 January and February.
    // The 9 of the example is December.
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    // January and February close the March-based year but belong to the next calendar year, hence
    // the extra 1.
    const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    // Every field fits an int for any instant a clock gives, and %d prints it the same on every C library.
    return {static_cast<int>(y),
            static_cast<int>(m),
            static_cast<int>(d),
            static_cast<int>(rest / 3600),
            static_cast<int>(rest % 3600 / 60),
            static_cast<int>(rest % 60)};
}

// "2026-12-18 02:10 UTC", for people.
std::string UtcText(std::int64_t seconds)
{
    // There is no test for INT64_MIN here, unlike in IsoUtcText: a caller whose time may be
    // unknown has to check first, as AppendMockRuns does.
    const UtcFields t = Utc(seconds);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d UTC", t.Year, t.Month, t.Day, t.Hour, t.Minute);
    return text;
}

// "2026-12-18T02:15:30Z", ISO 8601, for spreadsheets and scripts; empty when not known.
std::string IsoUtcText(std::int64_t seconds)
{
    if (seconds == INT64_MIN)
        return std::string();
    const UtcFields t = Utc(seconds);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", t.Year, t.Month, t.Day, t.Hour, t.Minute,
                  t.Second);
    return text;
}

// Draws an inline SVG with one row per category, in the order of HeldBackOrder, and the verdict
// counts stacked from left to right. `machines` is the count that fills the whole bar width, so it
// must be the total that the counts in `s` were taken from.
void AppendChart(std::string& out, const FleetSummary& s, std::size_t machines)
{
    const int labelWidth = 150, barWidth = 560, rowHeight = 30, top = 28;
    // With five categories this is 28 + 30 * 5 + 8 = 186 pixels. The 60 added to the width below
    // leaves room for the number after a full bar.
    const int height = top + rowHeight * static_cast<int>(kFleetCategories) + 8;
    out += "<svg id=\"chart\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
           std::to_string(labelWidth + barWidth + 60) + "\" height=\"" + std::to_string(height) +
           "\" role=\"img\" aria-label=\"Machines held back per category\">";
    // One table for the legend and the bars, so colours and order agree in both. PASS has no
    // segment: machines that pass show as the part of the row left empty.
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
            const std::size_t n = s.PerCategory[k][VerdictIndex(seg.verdict)];
            total += n;
            // A verdict nobody has draws no rectangle, and an empty fleet never reaches the
            // division below.
            if (n == 0 || machines == 0)
                continue;
            // Of 40 machines, 10 FAIL take 560 * 10 / 40 = 140 pixels from x = 150, and the next
            // segment starts at 290.
            const double w = barWidth * static_cast<double>(n) / static_cast<double>(machines);
            char rect[160];
            std::snprintf(rect, sizeof rect,
                          "<rect class=\"bar\" x=\"%.1f\" y=\"%d\" width=\"%.1f\" height=\"20\" fill=\"%s\">", x, y + 4,
                          w, seg.colour);
            out += rect;
            // A title inside the rectangle is what browsers show as its tooltip, so the rectangle
            // is closed only after it.
            out += std::string("<title>") + VerdictText(seg.verdict) + ": " + std::to_string(n) + "</title></rect>";
            x += w;
        }
        // The number counts MINSPEC too, while the rows are ordered by FAIL and UNKNOWN alone, so
        // the numbers need not fall from top to bottom.
        out += "<text x=\"" + std::to_string(static_cast<int>(x) + 6) + "\" y=\"" + std::to_string(y + 18) +
               "\" font-size=\"12\">" + std::to_string(total) + "</text>";
    }
    out += "</svg>\n";
}

// The mock runs apart from the machines: which computer, the mock machine's
// overall verdict, when, and the file.
void AppendMockRuns(std::string& out, const FleetReport& fleet, std::size_t count)
{
    out += "<h2>Mock runs, counted apart (" + std::to_string(count) +
           ")</h2>\n<table id=\"mock\"><tr><th>Computer</th><th>Overall</th><th>Time</th><th>File</th></tr>\n";
    for (const auto& m : fleet.Machines) {
        // Together with the test in WriteFleetHtml this splits the machines: a result that is not
        // superseded lands in exactly one of the two tables.
        if (!m.MockRun || m.Superseded)
            continue;
        out += "<tr>";
        AppendCells(out, {m.Host.empty() ? m.Id : m.Host});
        AppendVerdictCell(out, m.Overall);
        // An unknown time leaves the cell empty; INT64_MIN must not reach UtcText.
        AppendCells(out, {m.Time == INT64_MIN ? std::string() : UtcText(m.Time), m.File});
        out += "</tr>\n";
    }
    out += "</table>\n";
}

// "1 PC needs", "40 PCs need".
std::string PcsNeed(std::size_t n)
{
    return std::to_string(n) + (n == 1 ? " PC needs " : " PCs need ");
}

// What would bring the machines up, each machine once under the most
// far-reaching class it has: "needs only a driver update" then means exactly
// that, and the lines add up to the machines that are not PASS.
void AppendRemediations(std::string& out, const FleetSummary& s)
{
    // ByRemediation is indexed by the enum's value, not by RemediationReach; the order of the
    // lines comes from the order of the calls below.
    const auto count = [&s](Remediation r) { return s.ByRemediation[static_cast<std::size_t>(r)]; };
    out += "<h2>What would bring them up</h2>\n<p class=\"note\">Each PC that is not PASS counts once, under the "
           "biggest step it needs: a new PC, then a new part, a system update, a setting, a driver update.</p>\n"
           "<ul id=\"remediation\">";
    const auto line = [&out](const char* id, const std::string& text) {
        out += std::string("<li id=\"fix-") + id + "\">" + text + "</li>";
    };
    // A count of 0 ends the test, so classes nobody needs get no line.
    if (const std::size_t n = count(Remediation::NewPC))
        line("NewPC", PcsNeed(n) + "a new PC.");
    if (const std::size_t n = count(Remediation::Part)) {
        // The categories with a part to name. A new part needed in another category still counts
        // in the line's total, but is not itemised.
        static const struct {
            std::size_t category;
            const char* part;
        } parts[] = {{kFleetGraphics, "a graphics card"}, {kFleetRam, "more memory"}, {kFleetUsb, "a USB 3 card"}};
        std::string which;
        for (const auto& p : parts) {
            // The right side is evaluated before anything is appended, so both tests see the same
            // `which`. With 5 for graphics and 2 for memory the text is "5 of them a graphics
            // card, 2 more memory". A machine that needs both is in both numbers, so they can add
            // up to more than the total.
            if (const std::size_t k = s.PartsNeeded[p.category])
                which += (which.empty() ? "" : ", ") + std::to_string(k) + (which.empty() ? " of them " : " ") + p.part;
        }
        line("Part", PcsNeed(n) + "a new part" + (which.empty() ? std::string() : " (" + which + ")") +
                         ", and maybe a smaller step besides.");
    }
    if (const std::size_t n = count(Remediation::System))
        line("System", PcsNeed(n) + "a system update, and maybe a setting or a driver update besides.");
    if (const std::size_t n = count(Remediation::Setting))
        line("Setting", PcsNeed(n) + "a setting changed, and maybe a driver update besides.");
    if (const std::size_t n = count(Remediation::Driver))
        line("Driver", PcsNeed(n) + "only a driver update.");
    if (s.WithoutRemediation > 0) {
        const bool one = s.WithoutRemediation == 1;
        line("none", std::to_string(s.WithoutRemediation) + (one ? " PC is" : " PCs are") +
                         " not PASS with no step known: a category left undecided, or results written before "
                         "the checker recorded the steps.");
    }
    // Without the first test an empty fleet would match too, 0 being equal to 0, and the page
    // would say that every PC passes.
    if (s.Machines > 0 && s.Machines == s.Overall[VerdictIndex(CompatResult::PASS)])
        line("pass", "Every PC passes; none needs a step.");
    out += "</ul>\n";
}

// The title goes into the page unescaped, so it has to be fixed text from the code, as in the
// three calls below.
void AppendTop(std::string& out, const char* title, const std::vector<FleetCount>& list)
{
    out += "<div><h3>";
    out += title;
    out += "</h3>";
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& c : list)
        rows.emplace_back(c.Name, std::to_string(c.Machines));
    AppendTwoColumnTable(out, {"", "Component", "Machines", "none", ""}, rows);
    out += "</div>";
}

}  // namespace

// Summarizes the fleet once, then appends the sections in page order to a single string. The
// counts come from the summary, while the tables walk fleet.Machines again and so must leave out
// the same results as the summary does.
std::string WriteFleetHtml(const FleetReport& fleet)
{
    const FleetSummary s = SummarizeFleet(fleet);
    // Mock runs are not in this number; it is the base of every percentage and of the chart's
    // scale.
    const std::size_t total = s.Machines;
    // Sized up front: at 10,000 machines a doubling would briefly hold the page twice.
    std::size_t estimate = 16384;
    // About 420 bytes of markup a row, and a tenth more text for what escaping adds. The estimate
    // need not be exact: too low only costs a reallocation.
    for (const auto& m : fleet.Machines)
        estimate += 420 + (m.Id.size() + m.Cpu.size() + m.Adapter.size() + m.Os.size() + m.File.size()) * 11 / 10;
    for (const auto& f : fleet.Skipped)
        estimate += 64 + (f.File.size() + f.Reason.size()) * 11 / 10;
    for (const auto& input : fleet.Inputs)
        estimate += 2 + input.size() * 11 / 10;
    std::string out;
    out.reserve(estimate);
    std::string note = "Results files and saved pages keep the verdicts they recorded; mock machines were judged with ";
    // The note is put together as markup, so the label, free text from the settings, is escaped on
    // its way in.
    AppendHtmlEscaped(note, fleet.DatabaseLabel.empty() ? std::string("the built-in database") : fleet.DatabaseLabel);
    note += ".";
    AppendPageStart(out, "Halvex Vesk readiness: " + std::to_string(total) + " machines",
                    "Halvex Vesk readiness of " + std::to_string(total) + " machines", note);
    out += "<p class=\"note\" id=\"made\">Made " + UtcText(fleet.MadeAt);
    for (std::size_t i = 0; i < fleet.Inputs.size(); ++i) {
        // The first path follows " from " and later ones a comma; without inputs the sentence ends
        // after the time.
        out += i ? ", " : " from ";
        AppendHtmlEscaped(out, fleet.Inputs[i]);
    }
    out += ".</p>\n";
    if (fleet.Superseded > 0) {
        const bool one = fleet.Superseded == 1;
        out += "<p class=\"note\" id=\"superseded\">" + std::to_string(fleet.Superseded) +
               (one ? " older result of the same machine" : " older results of the same machines") +
               " superseded: each machine counts once, with its newest result. The CSV lists every result.</p>\n";
    }
    if (s.MockRuns > 0) {
        const bool one = s.MockRuns == 1;
        out += "<p class=\"note\" id=\"mock-runs\">" + std::to_string(s.MockRuns) +
               (one ? " mock run, counted apart: its verdicts are a mock machine's under a real computer's name, so it "
                      "is not among the "
                    : " mock runs, counted apart: their verdicts are mock machines' under real computers' names, so "
                      "they are not among the ") +
               std::to_string(total) + " machines and never replace" + (one ? "s" : "") +
               " a real result: see \u201cMock runs\u201d below.</p>\n";
    }

    out += "<h2>Overall verdicts</h2>\n<table id=\"counts\"><tr>";
    for (CompatResult r : kVerdicts)
        out += std::string("<th>") + VerdictText(r) + "</th>";
    out += "</tr><tr>";
    // The same list in the same order as the heading loop, which keeps each count under its
    // verdict.
    for (CompatResult r : kVerdicts) {
        const std::size_t n = s.Overall[VerdictIndex(r)];
        out += "<td id=\"count-" + std::string(VerdictText(r)) + "\">" + std::to_string(n) + " <small>(" +
               Percent(n, total) + ")</small></td>";
    }
    out += "</tr></table>\n";

    // front() needs at least one entry, so SummarizeFleet has to list the categories even for a
    // fleet without machines. The first has the most FAIL and UNKNOWN together; if its count is 0,
    // so is that of the others.
    const std::size_t worst = s.HeldBackOrder.front();
    const std::size_t worstCount = s.PerCategory[worst][VerdictIndex(CompatResult::FAIL)] +
                                   s.PerCategory[worst][VerdictIndex(CompatResult::UNKNOWN)];
    out += "<h2>What holds machines back</h2>\n<p class=\"note\">";
    if (worstCount == 0)
        out += "No category fails or is undecided on any machine.";
    else
        out += std::string(FleetCategoryName(worst)) + " holds back the most machines: " + std::to_string(worstCount) +
               " fail or are undecided there.";
    out += "</p>\n";
    AppendChart(out, s, total);
    AppendRemediations(out, s);

    out += "<h2>Most common blocking components</h2>\n<div class=\"tops\">";
    AppendTop(out, "Graphics adapters", s.Adapters);
    AppendTop(out, "Processors", s.Processors);
    AppendTop(out, "Graphics drivers not accepted", s.Drivers);
    out += "</div>\n";

    if (s.MockRuns > 0)
        AppendMockRuns(out, fleet, s.MockRuns);

    out += "<h2>Machines</h2>\n<p class=\"note\">Click a column heading to sort.</p>\n";
    // The cells of each row must keep the order of the headings: name, processor, adapter, memory,
    // operating system, the categories, overall, file.
    AppendMachineTableStart(out, "<th data-num>Memory (MiB)</th><th>Operating system</th>", "");
    for (const auto& m : fleet.Machines) {
        // The table is the fleet as it stands: a machine's older verdicts, sorted in
        // beside its current one, would read as machines still to fix. The CSV keeps them.
        // Mock runs have their own table.
        if (m.Superseded || m.MockRun)
            continue;
        // People know their PCs by name; the identifier, 64 hex digits, is cut to a
        // prefix that still tells machines apart, whole in the CSV.
        out += "<tr><td>";
        AppendHtmlEscaped(out, m.Host.empty() ? m.Id : m.Host);
        if (!m.Host.empty() && m.HasDeviceId) {
            out += "<br><span class=\"id\">";
            // The ellipsis appears only when something was cut: 64 digits show as 12 and the mark,
            // an identifier of 12 or fewer stays whole.
            AppendHtmlEscaped(out, m.Id.substr(0, 12) + (m.Id.size() > 12 ? "\u2026" : ""));
            out += "</span>";
        }
        out += "</td>";
        AppendCells(out, {m.Cpu, m.Adapter});
        // data-k holds the plain number even where the cell says "not read", so such a cell still
        // has a numeric key, a negative one.
        out += "<td data-k=\"" + std::to_string(m.RamMb) + "\">" +
               (m.RamMb < 0 ? std::string("not read") : std::to_string(m.RamMb)) + "</td>";
        AppendCells(out, {m.Os});
        for (std::size_t k = 0; k < kFleetCategories; ++k)
            AppendVerdictCell(out, m.Results[k]);
        AppendVerdictCell(out, m.Overall);
        AppendMachineRowEnd(out, m.File);
    }
    AppendPageEnd(out, fleet.Skipped);
    return out;
}

namespace {

// These 18 headings and the calls in FleetCsvRow have to match one for one. A column added or
// moved in one place only would put the later values under wrong headings.
void FleetCsvHeader(CsvWriter& csv)
{
    csv.Header({"Machine", "Superseded", "Processor", "Graphics adapter", "Graphics driver", "Memory (MiB)",
                "Operating system", "Operating system verdict", "Memory verdict", "USB verdict", "Processor verdict",
                "Graphics verdict", "Overall", "Host", "Time", "Mock", "Remediation", "File"});
}

// Strings taken from the results go through Text, values made by the program through Fixed. A new
// column with text from a file belongs with Text, where a leading = or + must not become a
// formula.
void FleetCsvRow(CsvWriter& csv, const FleetMachine& m)
{
    csv.Text(m.Id);
    csv.Fixed(m.Superseded ? "yes" : "no");
    csv.Text(m.Cpu);
    csv.Text(m.Adapter);
    csv.Text(m.Driver);
    // An unread size stays empty rather than -1.
    csv.Fixed(m.RamMb < 0 ? std::string() : std::to_string(m.RamMb));
    csv.Text(m.Os);
    // Gives the five verdict columns in FleetCategory order, which is the order the headings spell
    // out.
    for (std::size_t k = 0; k < kFleetCategories; ++k)
        csv.Fixed(VerdictText(m.Results[k]));
    csv.Fixed(VerdictText(m.Overall));
    csv.Text(m.Host);
    csv.Fixed(IsoUtcText(m.Time));
    csv.Fixed(m.MockRun ? "yes" : "no");
    csv.Fixed(RemediationList(MachineRemediations(m.Remediations)));
    csv.Text(m.File);
    csv.EndRow();
}

}  // namespace

// Writes only what fleet.Machines holds. After ReadFleet that is the newest result of each
// machine, so older ones appear only through StreamFleetCsv, which reads them again.
std::string WriteFleetCsv(const FleetReport& fleet, char separator)
{
    std::size_t estimate = 512;
    for (const auto& m : fleet.Machines)
        estimate += 130 + (m.Id.size() + m.Cpu.size() + m.Adapter.size() + m.Driver.size() + m.Os.size() +
                           m.Host.size() + m.File.size()) *
                              11 / 10;
    CsvWriter csv(separator, estimate);
    FleetCsvHeader(csv);
    for (const auto& m : fleet.Machines)
        FleetCsvRow(csv, m);
    return csv.Take();
}

// Uses the same header and row functions as WriteFleetCsv, but takes its rows from
// ForEachFleetResult, so the files of superseded results must still be there to be read.
bool StreamFleetCsv(const FleetReport& fleet, const CompatibilityDatabase& database, const FleetSettings& settings,
                    char separator, std::ostream& out)
{
    // Written out every 64 KiB: the table of 100,000 results is never held whole.
    const std::size_t chunk = 64u * 1024u;
    // The size is tested after a row is added, so the buffer passes the chunk by up to one row;
    // the extra 4096 bytes leave room for that.
    CsvWriter csv(separator, chunk + 4096);
    FleetCsvHeader(csv);
    const bool all = ForEachFleetResult(fleet, database, settings, [&](const FleetMachine& m) {
        FleetCsvRow(csv, m);
        // Below 64 KiB the row only stays in the buffer and reading goes on. From there on the
        // buffer is written out, and a failed write returns false, which stops ForEachFleetResult.
        return csv.Size() < chunk || csv.WriteTo(out);
    });
    // Writes what is left since the last full chunk; for a small fleet that is the whole table,
    // header included. After a stop nothing more is written and the result is false.
    return all && csv.WriteTo(out);
}

}  // namespace Reports
}  // namespace HVX
