#include "reports/Fleet.h"

#include "compat/CompatChecker.h"
#include "machine/FileRead.h"
#include "machine/MockMachine.h"
#include "machine/TextConvert.h"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <system_error>
#include <unordered_map>

namespace HVX {
namespace Compat {

namespace {

using rapidjson::SizeType;

const char kBeginMarker[] = "// BEGIN_JSON_SERIALIZED_RESULTS";
const char kEndMarker[] = "// END_JSON_SERIALIZED_RESULTS";

// The root members a results file carries and the fleet keeps. Everything
// else, whatever its size, passes through the reader without being stored.
enum class Field {
    None,
    DeviceId,
    OverallResult,
    OsResult,
    RamResult,
    UsbResult,
    CpuResult,
    VideoCardResult,
    RamMb,
    Os,
    MatchedCpu,
    MatchedVideoCard,
};

enum class SubField { None, Name, DriverVersion, VendorId, IsDriverCompatible };

Field RootField(std::string_view key)
{
    static const std::pair<std::string_view, Field> table[] = {
        {"DeviceId", Field::DeviceId},
        {"OverallResult", Field::OverallResult},
        {"OsResult", Field::OsResult},
        {"RamResult", Field::RamResult},
        {"UsbResult", Field::UsbResult},
        {"CpuResult", Field::CpuResult},
        {"VideoCardResult", Field::VideoCardResult},
        {"RamMb", Field::RamMb},
        {"Os", Field::Os},
        {"MatchedCpu", Field::MatchedCpu},
        {"MatchedVideoCard", Field::MatchedVideoCard},
    };
    for (const auto& [name, field] : table) {
        if (name == key)
            return field;
    }
    return Field::None;
}

SubField SubFieldOf(std::string_view key)
{
    if (key == "Name")
        return SubField::Name;
    if (key == "DriverVersion")
        return SubField::DriverVersion;
    if (key == "VendorId")
        return SubField::VendorId;
    if (key == "IsDriverCompatible")
        return SubField::IsDriverCompatible;
    return SubField::None;
}

// What one pass over a results document collects. Like the mock reader, the
// first occurrence of a repeated key is the one that counts.
struct Collected {
    bool rootIsObject = false;
    std::optional<std::string> deviceId;
    std::optional<int64_t> verdicts[6];  // OverallResult, then the categories in FleetCategory order
    std::optional<int64_t> ramMb;
    std::optional<std::string> osName, cpuName, adapterName, driver;
    std::optional<int64_t> adapterVendor;
    std::optional<bool> driverAccepted;
};

int VerdictSlot(Field f)
{
    switch (f) {
    case Field::OverallResult: return 0;
    case Field::OsResult: return 1 + kFleetOs;
    case Field::RamResult: return 1 + kFleetRam;
    case Field::UsbResult: return 1 + kFleetUsb;
    case Field::CpuResult: return 1 + kFleetCpu;
    case Field::VideoCardResult: return 1 + kFleetGraphics;
    default: return -1;
    }
}

const char* const kVerdictKeys[6] = {"OverallResult", "OsResult",  "RamResult",
                                     "UsbResult",     "CpuResult", "VideoCardResult"};

// SAX handler: no document is built, so memory stays flat whatever the file
// holds, and the depth limit keeps a hostile nesting from costing anything.
class ResultsHandler {
public:
    explicit ResultsHandler(Collected& out) : out_(out) {}

    bool DepthExceeded() const { return depthExceeded_; }

    bool Null() { return Scalar(); }
    bool Bool(bool b)
    {
        if (InSection() && sub_ == SubField::IsDriverCompatible && section_ == Field::MatchedVideoCard &&
            !out_.driverAccepted)
            out_.driverAccepted = b;
        return Scalar();
    }
    bool Int(int i) { return Integer(i); }
    bool Uint(unsigned u) { return Integer(u); }
    bool Int64(int64_t i) { return Integer(i); }
    bool Uint64(uint64_t u)
    {
        return Integer(u > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(u));
    }
    bool Double(double) { return Scalar(); }
    bool RawNumber(const char*, SizeType, bool) { return Scalar(); }
    bool String(const char* s, SizeType len, bool)
    {
        const std::string_view text(s, len);
        if (depth_ == 1 && field_ == Field::DeviceId && !out_.deviceId)
            out_.deviceId = std::string(text);
        if (InSection() && sub_ == SubField::Name) {
            auto& target = section_ == Field::Os           ? out_.osName
                           : section_ == Field::MatchedCpu ? out_.cpuName
                                                           : out_.adapterName;
            if (!target)
                target = std::string(text);
        }
        if (InSection() && section_ == Field::MatchedVideoCard && sub_ == SubField::DriverVersion && !out_.driver)
            out_.driver = std::string(text);
        return Scalar();
    }
    bool Key(const char* s, SizeType len, bool)
    {
        if (depth_ == 1)
            field_ = RootField(std::string_view(s, len));
        else if (depth_ == 2 && section_ != Field::None)
            sub_ = SubFieldOf(std::string_view(s, len));
        return true;
    }
    bool StartObject()
    {
        if (depth_ == 0)
            out_.rootIsObject = true;
        if (depth_ == 1 && (field_ == Field::Os || field_ == Field::MatchedCpu || field_ == Field::MatchedVideoCard))
            section_ = field_;
        return Enter();
    }
    bool EndObject(SizeType) { return Leave(); }
    bool StartArray() { return Enter(); }
    bool EndArray(SizeType) { return Leave(); }

private:
    bool InSection() const { return depth_ == 2 && section_ != Field::None; }

    bool Integer(int64_t v)
    {
        if (depth_ == 1) {
            const int slot = VerdictSlot(field_);
            if (slot >= 0 && !out_.verdicts[slot])
                out_.verdicts[slot] = v;
            if (field_ == Field::RamMb && !out_.ramMb)
                out_.ramMb = v;
        }
        if (InSection() && section_ == Field::MatchedVideoCard && sub_ == SubField::VendorId && !out_.adapterVendor)
            out_.adapterVendor = v;
        return Scalar();
    }

    // A verdict of the wrong type is simply not collected; the caller then
    // names the verdict it could not read.
    bool Scalar() { return true; }

    bool Enter()
    {
        if (++depth_ > MockMachineMaxDepth) {
            depthExceeded_ = true;
            return false;
        }
        return true;
    }
    bool Leave()
    {
        if (--depth_ == 1) {
            section_ = Field::None;
            sub_ = SubField::None;
        }
        return true;
    }

    Collected& out_;
    unsigned depth_ = 0;
    Field field_ = Field::None;
    Field section_ = Field::None;
    SubField sub_ = SubField::None;
    bool depthExceeded_ = false;
};

// One wording for a text that does not parse, whichever reader found it.
std::string ParseFailure(const std::string& message, std::size_t offset, bool depthExceeded, bool empty,
                         std::size_t size)
{
    if (depthExceeded)
        return "nested too deeply (more than " + std::to_string(MockMachineMaxDepth) + " levels)";
    if (empty)
        return "empty file";
    if (offset >= size)
        return "truncated: " + message;
    return "not valid JSON: " + message + " (at offset " + std::to_string(offset) + ")";
}

std::string ParseFailure(const rapidjson::ParseResult& result, bool depthExceeded, std::size_t size)
{
    return ParseFailure(rapidjson::GetParseError_En(result.Code()), result.Offset(), depthExceeded,
                        result.Code() == rapidjson::kParseErrorDocumentEmpty, size);
}

CompatResult AsVerdict(int64_t v)
{
    return static_cast<CompatResult>(static_cast<int32_t>(v));
}

std::string WideName(const std::shared_ptr<const CpuInfo>& cpu)
{
    return cpu ? WideToUtf8(cpu->Name) : std::string();
}

void FromReport(const CompatReport& r, FleetMachine& m)
{
    m.Results[kFleetOs] = r.OsResult;
    m.Results[kFleetRam] = r.RamResult;
    m.Results[kFleetUsb] = r.UsbResult;
    m.Results[kFleetCpu] = r.CpuResult;
    m.Results[kFleetGraphics] = r.VideoCardResult;
    m.Overall = r.OverallResult;
    m.RamMb = r.RamMb;
    m.Os = WideToUtf8(r.Os.Name);
    m.Cpu = WideName(r.MatchedCpu);
    if (r.MatchedVideoCard) {
        m.Adapter = WideToUtf8(r.MatchedVideoCard->Name);
        m.Driver = WideToUtf8(r.MatchedVideoCard->DriverVersion);
        m.AdapterVendorId = r.MatchedVideoCard->VendorId;
        m.DriverAccepted = r.MatchedVideoCard->IsDriverCompatible;
    }
}

bool JudgeMock(std::string_view content, const CompatibilityDatabase& database, FleetMachine& m, std::string& reason)
{
    CompatReport mock;
    if (!ReadMachineDescription(content, mock, reason))
        return false;
    CompatChecker checker;
    FromReport(checker.Evaluate(database, &mock), m);
    m.Source = FleetSource::Mock;
    return true;
}

bool LowerExtensionIs(const std::filesystem::path& path, std::initializer_list<const char*> wanted)
{
    const std::string ext = ToLowerAscii(PathToUtf8(path.extension()));
    for (const char* w : wanted) {
        if (ext == w)
            return true;
    }
    return false;
}

}  // namespace

const char* FleetCategoryName(std::size_t category)
{
    static const char* const names[kFleetCategories] = {"Operating system", "Memory", "USB", "Processor", "Graphics"};
    return category < kFleetCategories ? names[category] : "";
}

bool FleetDocument(std::string_view content, bool page, std::string_view& json, std::string& reason)
{
    if (const void* nul = std::memchr(content.data(), '\0', content.size())) {
        reason =
            "binary file (a NUL byte at offset " + std::to_string(static_cast<const char*>(nul) - content.data()) + ")";
        return false;
    }
    json = content;
    if (page) {
        const std::size_t begin = content.find(kBeginMarker);
        // The last end marker is the page's own; a machine name may carry the text too.
        const std::size_t end = begin == std::string_view::npos ? begin : content.rfind(kEndMarker);
        if (begin == std::string_view::npos || end == std::string_view::npos || end < begin) {
            reason = "no results between the page's JSON markers";
            return false;
        }
        const std::size_t from = begin + std::strlen(kBeginMarker);
        json = content.substr(from, end - from);
    }
    return true;
}

bool ReadMachineDescription(std::string_view json, CompatReport& machine, std::string& reason)
{
    MockMachineStatus status;
    machine = LoadMockMachine(json, &status);
    if (status.Valid)
        return true;
    if (status.ParseFailed) {
        // As the fleet words a text that does not parse.
        reason =
            ParseFailure(status.Error, status.Offset, status.Error == "Document nested too deeply.",
                         status.Error == rapidjson::GetParseError_En(rapidjson::kParseErrorDocumentEmpty), json.size());
        return false;
    }
    // The words `rigscout --mock` uses for the same file.
    reason = "invalid mock machine file: " + status.Error;
    return false;
}

bool IsSavedPageFile(const std::filesystem::path& file)
{
    return LowerExtensionIs(file, {".html", ".htm"});
}

bool ReadFleetMachine(std::string_view file, bool page, const CompatibilityDatabase& database, FleetMachine& m,
                      std::string& reason)
{
    std::string_view content;
    if (!FleetDocument(file, page, content, reason))
        return false;

    Collected c;
    ResultsHandler handler(c);
    rapidjson::MemoryStream stream(content.data(), content.size());
    rapidjson::Reader reader;
    const rapidjson::ParseResult result =
        reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(stream, handler);
    if (result.IsError()) {
        reason = ParseFailure(result, handler.DepthExceeded(), content.size());
        return false;
    }
    if (!c.rootIsObject) {
        reason = "the root of the document is not an object";
        return false;
    }

    const bool anyVerdict =
        std::any_of(std::begin(c.verdicts), std::end(c.verdicts), [](const auto& v) { return v.has_value(); });
    if (!anyVerdict) {
        if (page) {
            reason = "the page's JSON carries no verdicts";
            return false;
        }
        // No verdicts: a mock machine, judged here with the database in use.
        return JudgeMock(content, database, m, reason);
    }
    for (int i = 0; i < 6; ++i) {
        if (!c.verdicts[i]) {
            reason = std::string("results without a readable \"") + kVerdictKeys[i] + "\"";
            return false;
        }
        if (*c.verdicts[i] < 0 || *c.verdicts[i] > 3) {
            reason = std::string("\"") + kVerdictKeys[i] + "\" is " + std::to_string(*c.verdicts[i]) +
                     ", not a verdict (0-3)";
            return false;
        }
    }
    m.Overall = AsVerdict(*c.verdicts[0]);
    for (std::size_t k = 0; k < kFleetCategories; ++k)
        m.Results[k] = AsVerdict(*c.verdicts[k + 1]);
    m.RamMb = c.ramMb ? static_cast<int32_t>(std::clamp<int64_t>(*c.ramMb, INT32_MIN, INT32_MAX)) : -1;
    m.Os = c.osName.value_or(std::string());
    m.Cpu = c.cpuName.value_or(std::string());
    m.Adapter = c.adapterName.value_or(std::string());
    m.Driver = c.driver.value_or(std::string());
    m.AdapterVendorId = static_cast<int32_t>(c.adapterVendor.value_or(0));
    m.DriverAccepted = c.driverAccepted.value_or(true);
    m.HasDeviceId = c.deviceId.has_value() && !c.deviceId->empty();
    if (m.HasDeviceId)
        m.Id = *c.deviceId;
    m.Source = page ? FleetSource::SavedPage : FleetSource::Results;
    return true;
}

std::vector<std::filesystem::path> FindFleetFiles(const std::vector<std::filesystem::path>& inputs,
                                                  const FleetSettings& settings, std::vector<FleetSkipped>& skipped)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    for (const auto& input : inputs) {
        std::error_code ec;
        const auto status = fs::status(input, ec);
        if (ec || !fs::exists(status)) {
            skipped.push_back({PathToUtf8(input), "no such file or folder"});
            continue;
        }
        if (!fs::is_directory(status)) {
            files.push_back(input);
            continue;
        }
        std::vector<fs::path> found;
        fs::recursive_directory_iterator it(input, fs::directory_options::skip_permission_denied, ec);
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            std::error_code typeError;
            if (it->is_regular_file(typeError) && LowerExtensionIs(it->path(), {".json", ".html", ".htm"}))
                found.push_back(it->path());
        }
        if (ec)
            skipped.push_back({PathToUtf8(input), "folder not read completely: " + ec.message()});
        std::sort(found.begin(), found.end());
        files.insert(files.end(), found.begin(), found.end());
    }
    const auto excluded = [&](const fs::path& file) {
        return std::any_of(settings.Exclude.begin(), settings.Exclude.end(), [&](const fs::path& x) {
            std::error_code ec;
            return x.filename() == file.filename() && fs::equivalent(x, file, ec);
        });
    };
    if (!settings.Exclude.empty())
        files.erase(std::remove_if(files.begin(), files.end(), excluded), files.end());
    return files;
}

FleetReport ReadFleet(const std::vector<std::filesystem::path>& inputs, const CompatibilityDatabase& database,
                      const FleetSettings& settings)
{
    FleetReport fleet;
    fleet.DatabaseLabel = settings.DatabaseLabel;
    const std::vector<std::filesystem::path> files = FindFleetFiles(inputs, settings, fleet.Skipped);

    fleet.Machines.reserve(files.size());
    std::string content;
    for (const auto& file : files) {
        std::string reason;
        if (ReadWholeFile(file, settings.MaxFileBytes, content, reason) != FileReadStatus::Ok) {
            fleet.Skipped.push_back({PathToUtf8(file), reason});
            continue;
        }
        FleetMachine m;
        if (!ReadFleetMachine(content, IsSavedPageFile(file), database, m, reason)) {
            fleet.Skipped.push_back({PathToUtf8(file), reason});
            continue;
        }
        m.File = PathToUtf8(file);
        if (!m.HasDeviceId)
            m.Id = PathToUtf8(file.filename());
        fleet.Machines.push_back(std::move(m));
    }

    std::unordered_map<std::string_view, std::size_t> seen;
    for (const auto& m : fleet.Machines) {
        if (m.HasDeviceId)
            ++seen[m.Id];
    }
    for (auto& m : fleet.Machines)
        m.DuplicateId = m.HasDeviceId && seen[m.Id] > 1;
    return fleet;
}

FleetSummary SummarizeFleet(const FleetReport& fleet, std::size_t topCount)
{
    FleetSummary s;
    std::map<std::string, std::size_t> adapters, processors, drivers, duplicates;
    auto blocking = [](CompatResult r) { return r == CompatResult::FAIL || r == CompatResult::UNKNOWN; };
    for (const auto& m : fleet.Machines) {
        const auto overall = static_cast<std::size_t>(m.Overall);
        if (overall < 4)
            ++s.Overall[overall];
        for (std::size_t k = 0; k < kFleetCategories; ++k) {
            const auto v = static_cast<std::size_t>(m.Results[k]);
            if (v < 4)
                ++s.PerCategory[k][v];
        }
        if (blocking(m.Results[kFleetGraphics])) {
            ++adapters[m.Adapter.empty() ? "(no adapter)" : m.Adapter];
            if (!m.DriverAccepted && !m.Adapter.empty())
                ++drivers[(m.Driver.empty() ? std::string("(none)") : m.Driver) + " — " + m.Adapter];
        }
        if (blocking(m.Results[kFleetCpu]))
            ++processors[m.Cpu.empty() ? "(no processor)" : m.Cpu];
        if (m.DuplicateId)
            ++duplicates[m.Id];
    }
    auto top = [](const std::map<std::string, std::size_t>& counts, std::size_t limit) {
        std::vector<FleetCount> list;
        for (const auto& [name, n] : counts)
            list.push_back({name, n});
        std::stable_sort(list.begin(), list.end(),
                         [](const FleetCount& a, const FleetCount& b) { return a.Machines > b.Machines; });
        if (list.size() > limit)
            list.resize(limit);
        return list;
    };
    s.Adapters = top(adapters, topCount);
    s.Processors = top(processors, topCount);
    s.Drivers = top(drivers, topCount);
    s.DuplicateIds = top(duplicates, duplicates.size());
    for (std::size_t k = 0; k < kFleetCategories; ++k)
        s.HeldBackOrder.push_back(k);
    auto heldBack = [&s](std::size_t k) {
        return s.PerCategory[k][static_cast<std::size_t>(CompatResult::FAIL)] +
               s.PerCategory[k][static_cast<std::size_t>(CompatResult::UNKNOWN)];
    };
    std::stable_sort(s.HeldBackOrder.begin(), s.HeldBackOrder.end(),
                     [&](std::size_t a, std::size_t b) { return heldBack(a) > heldBack(b); });
    return s;
}

}  // namespace Compat
}  // namespace HVX
