#include "reports/Summary.h"

#include <utility>
#include <vector>

namespace HVX {
namespace Reports {

namespace {

std::string Quoted(const std::string& value)
{
    if (!value.empty() && value.find_first_of(" \t\"") == std::string::npos)
        return value;
    // Backslashes stay as they are: Windows paths are the common value.
    std::string out = "\"";
    for (char c : value) {
        if (c == '"')
            out += '\\';
        // A line end would split the line the tools keep.
        out += (c == '\n' || c == '\r') ? ' ' : c;
    }
    return out + "\"";
}

// The first and last parts of `text` around "...", `keep` bytes of it in all;
// a cut never splits a UTF-8 sequence.
std::string ShortenMiddle(const std::string& text, std::size_t keep)
{
    if (text.size() <= keep)
        return text;
    auto boundary = [&](std::size_t i) {
        while (i > 0 && i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            --i;
        return i;
    };
    const std::size_t head = boundary(keep / 2);
    std::size_t tail = text.size() - (keep - keep / 2);
    while (tail < text.size() && (static_cast<unsigned char>(text[tail]) & 0xC0) == 0x80)
        ++tail;
    return text.substr(0, head) + "..." + text.substr(tail);
}

}  // namespace

std::string SummaryLine(const Compat::CompatReport& r, const SummaryFacts& facts)
{
    using Compat::CompatResultText;
    std::string fixed = "Rigscout " + CompatResultText(r.OverallResult) + " os=" + CompatResultText(r.OsResult) +
                        " ram=" + CompatResultText(r.RamResult) + " usb=" + CompatResultText(r.UsbResult) +
                        " cpu=" + CompatResultText(r.CpuResult) + " gpu=" + CompatResultText(r.VideoCardResult);
    // Free text, shortened last to first where the line would be too long.
    std::vector<std::pair<const char*, std::string>> fields = {
        {"host", facts.Origin.Host.empty() ? std::string("unknown") : facts.Origin.Host},
        {"device", facts.Origin.DeviceId.empty() ? std::string("unknown") : facts.Origin.DeviceId},
        {"database", facts.Origin.Database},
    };
    if (facts.Origin.DatabaseSerial)
        fields.emplace_back("serial", std::to_string(*facts.Origin.DatabaseSerial));
    if (!facts.Report.empty())
        fields.emplace_back("report", facts.Report);

    auto render = [&] {
        std::string line = fixed;
        for (const auto& [key, value] : fields)
            line += std::string(" ") + key + "=" + Quoted(value);
        return line;
    };
    std::string line = render();
    for (auto it = fields.rbegin(); line.size() > kSummaryMaxBytes && it != fields.rend(); ++it) {
        const std::size_t over = line.size() - kSummaryMaxBytes;
        // Quoting may add a byte per character kept, and the cut adds "...".
        const std::size_t room = it->second.size() > over + 3 ? (it->second.size() - over - 3) / 2 : 0;
        it->second = ShortenMiddle(it->second, room);
        line = render();
    }
    if (line.size() > kSummaryMaxBytes)
        line.resize(kSummaryMaxBytes);
    return line;
}

}  // namespace Reports
}  // namespace HVX
