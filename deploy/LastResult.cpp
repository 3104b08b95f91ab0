/*
 * Turns a report and its origin into the ordered list of named values to be stored, without
 * touching the registry itself. TextValue builds the text entries with the default kind and
 * presence, while the database serial is put together separately because it is a number and may be
 * absent.
 */
#include "deploy/LastResult.h"

#include "ToolVersion.h"

#include <limits>

namespace HVX {
namespace Deploy {

namespace {

LastResultValue TextValue(const char* name, const std::string& text)
{
    LastResultValue value;
    value.Name = name;
    value.Text = text;
    return value;
}

}  // namespace

std::vector<LastResultValue> LastResultValues(const Compat::CompatReport& report, const Compat::ReportOrigin& origin,
                                              const std::string& time)
{
    using Compat::CompatResultText;
    std::vector<LastResultValue> values = {
        TextValue("Overall", CompatResultText(report.OverallResult)),
        TextValue("OperatingSystem", CompatResultText(report.OsResult)),
        TextValue("Memory", CompatResultText(report.RamResult)),
        TextValue("Usb", CompatResultText(report.UsbResult)),
        TextValue("Processor", CompatResultText(report.CpuResult)),
        TextValue("Graphics", CompatResultText(report.VideoCardResult)),
        TextValue("Time", time),
        TextValue("Database", origin.Database.empty() ? std::string("built-in") : origin.Database),
    };
    // A REG_DWORD, which every inventory reader takes; no Serial in its range is no value
    // rather than a number that is not the database's.
    LastResultValue serial;
    serial.Name = "DatabaseSerial";
    serial.Kind = LastResultValue::Type::Number;
    const std::optional<std::int64_t>& s = origin.DatabaseSerial;
    // The range check keeps the cast below exact: 4294967295 is stored, while -1 and 4294967296
    // count as absent.
    serial.Present = s && *s >= 0 && *s <= std::numeric_limits<std::uint32_t>::max();
    serial.Number = serial.Present ? static_cast<std::uint32_t>(*s) : 0;
    // Added even when absent, so that the writer deletes a serial left by an earlier run instead
    // of leaving it beside the new database name.
    values.push_back(serial);
    values.push_back(TextValue("Version", ToolVersion));
    return values;
}

}  // namespace Deploy
}  // namespace HVX
