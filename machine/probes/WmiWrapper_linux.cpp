/*
 * Serves WMI-style rows on Linux from an in-memory table of classes. Set-up reads the kernel's
 * processor text once, turns it into rows and marks the wrapper connected; queries then only look
 * up the table and never touch the file system. Each returned object holds its own copy of a row
 * plus a share of the wrapper. Property reads insist on the exact stored type, as the Windows side
 * does.
 */
#include "machine/probes/WmiWrapper.h"
#include "machine/TextConvert.h"
#include "machine/probes/LinuxWmiRows.h"
#include "machine/probes/ProbeParsers.h"
#include "machine/probes/SysFiles_linux.h"

#include <algorithm>
#include <iostream>

namespace HVX {
namespace Compat {

struct WmiObject::Row {
    WmiProperties Properties;
};

// Connected is set only once Classes is filled, so a connected wrapper has its table in place.
struct WmiWrapper::State {
    bool Connected = false;
    std::map<std::string, std::vector<WmiProperties>> Classes;
};

namespace {

// Gives null for a null row, an unknown property or a type mismatch alike, so callers cannot tell
// these apart. A 16-bit property asked for as 32-bit is not found.
const WmiValue* Find(const WmiObject::Row* row, const std::string& property, uint32_t cimType)
{
    if (!row)
        return nullptr;
    const auto it = row->Properties.find(property);
    if (it == row->Properties.end() || it->second.CimType != cimType)
        return nullptr;
    return &it->second;
}

// An unsigned property of exactly `cimType`; zero when it is absent or of another type.
template <typename T>
bool GetNumber(const WmiObject::Row* row, const std::string& property, uint32_t cimType, T& out)
{
    const WmiValue* v = Find(row, property, cimType);
    out = v ? static_cast<T>(v->Number) : T{0};
    return v != nullptr;
}

// The namespace is compared without regard to ASCII case, so "ROOT\CIMV2" and "root\cimv2" both
// match.
bool IsCimv2(const std::wstring& ns)
{
    return ToLowerAscii(ns) == L"root\\cimv2";
}

}  // namespace

WmiObject::WmiObject(std::shared_ptr<WmiWrapper> owner, std::shared_ptr<const Row> row)
    : owner_(std::move(owner)), row_(std::move(row))
{
}

bool WmiObject::GetString(const std::string& property, std::wstring& out) const
{
    out.clear();
    const WmiValue* v = Find(row_.get(), property, CimString);
    if (!v)
        return false;
    out = v->Text;
    return true;
}

bool WmiObject::GetUInt16(const std::string& property, uint16_t& out) const
{
    return GetNumber(row_.get(), property, CimUInt16, out);
}

bool WmiObject::GetUInt32(const std::string& property, uint32_t& out) const
{
    return GetNumber(row_.get(), property, CimUInt32, out);
}

WmiWrapper::WmiWrapper() : WmiWrapper(L"ROOT\\CIMV2") {}

// A failed set-up does not throw; the object exists but is not connected, so callers have to ask
// IsConnected.
WmiWrapper::WmiWrapper(const std::wstring& wmiNamespace) : state_(std::make_unique<State>())
{
    if (!SetupWmi(wmiNamespace))
        std::cerr << "WmiWrapper::SetupWmi() failed" << std::endl;
}

// Takes the state as it is, without running SetupWmi. It must not be null, since the other methods
// use it unchecked.
WmiWrapper::WmiWrapper(std::unique_ptr<State> state) : state_(std::move(state)) {}

// Defined here because the state type is complete only in this source, and the unique pointer
// needs the full type to delete it.
WmiWrapper::~WmiWrapper() = default;

bool WmiWrapper::SetupWmi(const std::wstring& wmiNamespace)
{
    // Earlier results are dropped first, so a set-up that fails on a used wrapper leaves it
    // disconnected and empty.
    state_->Connected = false;
    state_->Classes.clear();
    if (!IsCimv2(wmiNamespace)) {
        std::cerr << "Could not connect: only ROOT\\CIMV2 is served here" << std::endl;
        return false;
    }
    const auto cpuinfo = ReadSysFile("/proc/cpuinfo");
    if (!cpuinfo) {
        std::cerr << "Failed to read /proc/cpuinfo" << std::endl;
        return false;
    }
    // The callback returns an empty string for a processor without a cpufreq entry, leaving the
    // parser to deal with it.
    auto rows = ProcessorRowsFromCpuInfo(*cpuinfo, [](int cpu) {
        return ReadSysFile("/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/cpufreq/cpuinfo_max_freq")
            .value_or(std::string());
    });
    if (rows.empty()) {
        std::cerr << "No processor found in /proc/cpuinfo" << std::endl;
        return false;
    }
    state_->Classes["Win32_Processor"] = std::move(rows);
    state_->Connected = true;
    return true;
}

bool WmiWrapper::IsConnected() const
{
    return state_->Connected;
}

std::vector<WmiObject> WmiWrapper::SelectAll(const std::string& className)
{
    std::vector<WmiObject> result;
    if (!state_->Connected)
        return result;
    const auto it = state_->Classes.find(className);
    if (it == state_->Classes.end())
        return result;
    // This needs the wrapper to be held by a shared pointer already; otherwise it throws
    // std::bad_weak_ptr.
    auto self = shared_from_this();
    for (const auto& properties : it->second)
        result.emplace_back(self, std::make_shared<const WmiObject::Row>(WmiObject::Row{properties}));
    return result;
}

std::vector<WmiProperties> ProcessorRowsFromCpuInfo(std::string_view cpuinfo,
                                                    const std::function<std::string(int)>& maxKhzOf)
{
    std::vector<WmiProperties> rows;
    for (const auto& p : Probes::ParseCpuInfo(cpuinfo)) {
        // The row reports the fastest of its logical processors: readings of 3600 and 4200 MHz
        // give 4200. It stays 0 when no processor is listed.
        uint32_t maxMhz = 0;
        for (int cpu : p.Processors) {
            maxMhz = std::max(maxMhz, Probes::ParseMaxFrequencyMhz(maxKhzOf(cpu)));
        }
        WmiProperties row;
        row["Name"] = {CimString, Utf8ToWide(p.ModelName), 0};
        row["Manufacturer"] = {CimString, Utf8ToWide(p.VendorId), 0};
        // Only the low 16 bits are kept, to fit the declared type. Numeric rows leave the text
        // empty, and string rows leave the number at 0.
        row["Level"] = {CimUInt16, {}, static_cast<uint64_t>(p.Family & 0xFFFF)};
        row["Revision"] = {CimUInt16, {}, Probes::JoinRevision(p.Model, p.Stepping)};
        row["NumberOfCores"] = {CimUInt32, {}, static_cast<uint64_t>(p.Cores)};
        row["NumberOfLogicalProcessors"] = {CimUInt32, {}, static_cast<uint64_t>(p.Siblings)};
        row["MaxClockSpeed"] = {CimUInt32, {}, maxMhz};
        rows.push_back(std::move(row));
    }
    return rows;
}

// Builds a connected wrapper straight from given rows, without reading /proc or checking a
// namespace.
std::shared_ptr<WmiWrapper> MakeWmiWrapperWithRows(std::map<std::string, std::vector<WmiProperties>> classes)
{
    auto state = std::make_unique<WmiWrapper::State>();
    state->Connected = true;
    state->Classes = std::move(classes);
    return std::make_shared<WmiWrapper>(std::move(state));
}

}  // namespace Compat
}  // namespace HVX
