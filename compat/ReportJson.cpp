/*
 * Turns a finished compatibility report into JSON text. The public writers meet in WriteResults,
 * which opens the document, writes the time stamps, calls back for the members that differ between
 * the two outputs, then writes each category's data and verdict. The helpers append to one
 * streaming writer, so the order of calls is the order of the output, and every key must be
 * followed by exactly one value or the document is malformed.
 */
#include "compat/ReportJson.h"

#include "compat/JsonDocumentWriter.h"
#include "compat/LocalTime.h"
#include "machine/TextConvert.h"

#include <cinttypes>
#include <cstdio>
#include <functional>

namespace HVX {
namespace Compat {

namespace {

using Writer = JsonDocumentWriter::Writer;

void Key(Writer& w, const char* key)
{
    w.Key(key);
}

void Str(Writer& w, const std::string& s)
{
    // Length-aware so an embedded NUL is escaped rather than ending the text.
    w.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
}

void WStr(Writer& w, const std::wstring& s)
{
    Str(w, WideToUtf8(s));
}

void Int(Writer& w, int32_t v)
{
    w.Int(v);
}

// Writes two members for one verdict, the number and then its text: key "CpuResult" gives
// "CpuResult" and "CpuResult_str". The joined name is a temporary, which is enough because the
// writer puts it into its buffer during the call.
void Verdict(Writer& w, const char* key, CompatResult v)
{
    Key(w, key);
    Int(w, static_cast<int32_t>(v));
    Key(w, (std::string(key) + "_str").c_str());
    Str(w, CompatResultText(v));
}

// The writers keep each key beside its value, one member per line.
// clang-format off
void WriteCpu(Writer& w, const CpuInfo& c)
{
    w.StartObject();
    Key(w, "Name"); WStr(w, c.Name);
    Key(w, "Manufacturer"); WStr(w, c.Manufacturer);
    Key(w, "Level"); Int(w, c.Level);
    Key(w, "Model"); Int(w, c.Model);
    Key(w, "Stepping"); Int(w, c.Stepping);
    Key(w, "NumberOfCores"); Int(w, c.NumberOfCores);
    Key(w, "NumberOfLogicalProcessors"); Int(w, c.NumberOfLogicalProcessors);
    Key(w, "MaxFrequencyMhz"); Int(w, c.MaxFrequencyMhz);
    Verdict(w, "Compatibility", c.Compatibility);
    Key(w, "CompatibilityReason"); Int(w, static_cast<int32_t>(c.CompatibilityReason));
    Key(w, "CompatibilityReason_str"); Str(w, CpuMatchReasonText(c.CompatibilityReason));
    w.EndObject();
}

void WriteVideoCard(Writer& w, const VideoCardInfo& v)
{
    char luid[32];
    // Zero-padded to 16 digits, so 0x1a2b becomes 0x0000000000001a2b; with the prefix and the
    // terminator that takes 19 of the 32 bytes. It goes out as text because many JSON readers hold
    // numbers as doubles, which are exact only up to 2^53.
    std::snprintf(luid, sizeof luid, "0x%016" PRIx64, v.LUID.AsUInt64());
    w.StartObject();
    Key(w, "Name"); WStr(w, v.Name);
    Key(w, "WhitelistName"); WStr(w, v.WhitelistName);
    Key(w, "DriverVersion"); WStr(w, v.DriverVersion);
    Key(w, "LUID"); Str(w, luid);
    Key(w, "VendorId"); Int(w, v.VendorId);
    Key(w, "ProductId"); Int(w, v.ProductId);
    Key(w, "SubsysVendorId"); Int(w, v.SubsysVendorId);
    Key(w, "SubsysRevId"); w.Uint(v.SubsysRevId);
    Key(w, "VRamMb"); Int(w, v.VRamMb);
    Key(w, "HybridGraphicsStatus"); Str(w, HybridGraphicsStatusText(v.HybridGraphicsStatus));
    Verdict(w, "Compatibility", v.Compatibility);
    Key(w, "IsDriverCompatible"); w.Bool(v.IsDriverCompatible);
    Key(w, "PassHybridCheck"); w.Bool(v.PassHybridCheck);
    w.EndObject();
}

void WriteUsb(Writer& w, const UsbController& c)
{
    w.StartObject();
    // The verdict here is a UsbSpecificResult, which Verdict does not take, so the number and text
    // pair is written by hand under the same naming.
    Key(w, "Compatibility"); Int(w, static_cast<int32_t>(c.Compatibility));
    Key(w, "Compatibility_str"); Str(w, UsbSpecificResultText(c.Compatibility));
    Key(w, "Name"); WStr(w, c.Name);
    Key(w, "VendorId"); Int(w, c.VendorId);
    Key(w, "ProductId"); Int(w, c.ProductId);
    Key(w, "UsbMajorVersion"); w.Uint(c.UsbMajorVersion);
    Key(w, "ProgIf"); w.Uint(c.ProgIf);
    Key(w, "DriverDescription"); WStr(w, c.DriverDescription);
    Key(w, "DriverProvider"); WStr(w, c.DriverProvider);
    Key(w, "DriverVersion"); Str(w, c.DriverVersion.ToString());
    // The key has the same spelling as the field, and a reader looking it up by name depends on
    // it. The object is written even when no list entry matched, and then shows whatever the field
    // holds.
    Key(w, "MatchedRefernce");
    w.StartObject();
    Key(w, "VendorId"); Int(w, c.MatchedRefernce.VendorId);
    Key(w, "ProductId"); Int(w, c.MatchedRefernce.ProductId);
    Key(w, "Os"); Str(w, WindowsVersionText(c.MatchedRefernce.Os));
    Key(w, "DriverProviderName"); WStr(w, c.MatchedRefernce.DriverProviderName);
    Key(w, "DriverVersion"); Str(w, c.MatchedRefernce.DriverVersion.ToString());
    w.EndObject();
    w.EndObject();
}

void WriteOs(Writer& w, const OsInfo& os)
{
    w.StartObject();
    Key(w, "Name"); WStr(w, os.Name);
    Key(w, "Is64bit"); w.Bool(os.Is64bit);
    Key(w, "IsServer"); w.Bool(os.IsServer);
    Key(w, "IsVistaOrGreater"); w.Bool(os.IsVistaOrGreater);
    // Only the number is written, with no "_str" member beside it, unlike the verdicts.
    Key(w, "Version"); Int(w, static_cast<int32_t>(os.Version));
    Key(w, "DetailedInfo");
    w.StartObject();
    Key(w, "RtlGetVersion_Loaded"); w.Bool(os.DetailedInfo.RtlGetVersion_Loaded);
    Key(w, "RtlGetVersion_Succeeded"); w.Bool(os.DetailedInfo.RtlGetVersion_Succeeded);
    Key(w, "MajorVersion"); w.Uint(os.DetailedInfo.MajorVersion);
    Key(w, "MinorVersion"); w.Uint(os.DetailedInfo.MinorVersion);
    Key(w, "BuildNumber"); w.Uint(os.DetailedInfo.BuildNumber);
    w.EndObject();
    w.EndObject();
}

// An empty list still writes its key with an empty array. The callback must write exactly one
// value per item, be it an object or a plain string.
template <typename T, typename F>
void WriteList(Writer& w, const char* key, const std::vector<T>& list, F writeOne)
{
    Key(w, key);
    w.StartArray();
    for (const auto& item : list)
        writeOne(w, item);
    w.EndArray();
}

// Writes null when nothing matched, so the member is present either way and a reader can tell "no
// match" from a missing key.
template <typename T, typename F>
void WriteMatched(Writer& w, const char* key, const std::shared_ptr<const T>& item, F writeOne)
{
    Key(w, key);
    if (item)
        writeOne(w, *item);
    else
        w.Null();
}

// Gives an empty text when the instant cannot be converted. strftime returns 0 when the result
// does not fit, and building the string from that count gives an empty text too, not the
// unspecified buffer contents.
std::string LocalTimeText(std::int64_t now)
{
    std::tm local{};
    if (!ToLocalTime(now, local))
        return std::string();
    char buf[512];
    const size_t n = std::strftime(buf, sizeof buf, "%c %Z", &local);
    return std::string(buf, n);
}

}  // namespace

// The clock is read here and passed on as a value, so both time stamps describe the same instant.
std::string WriteReportJson(const CompatReport& report, const std::optional<std::string>& deviceId)
{
    return WriteReportJson(report, deviceId, NowSeconds());
}

namespace {

// The callback runs while the root object is open, between the time stamps and "OverallResult". It
// must write whole key and value pairs and close whatever it opens, or the members after it land
// at the wrong level. It is called before this function returns, so callers may capture their
// locals by reference.
std::string WriteResults(const CompatReport& r, std::int64_t now, const std::function<void(Writer&)>& origin)
{
    JsonDocumentWriter doc;
    Writer& w = doc.W();
    Key(w, "Timestamp"); w.Int64(now);
    Key(w, "Timestamp_str"); Str(w, LocalTimeText(now));
    origin(w);
    Verdict(w, "OverallResult", r.OverallResult);

    WriteList(w, "CpuList", r.CpuList, WriteCpu);
    WriteMatched(w, "MatchedCpu", r.MatchedCpu, WriteCpu);
    Verdict(w, "CpuResult", r.CpuResult);
    Key(w, "CpuHelpUrl"); Str(w, r.CpuHelpUrl);

    WriteList(w, "VideoCardList", r.VideoCardList, WriteVideoCard);
    WriteMatched(w, "MatchedVideoCard", r.MatchedVideoCard, WriteVideoCard);
    Verdict(w, "VideoCardResult", r.VideoCardResult);
    Key(w, "VideoCardHelpUrl"); Str(w, r.VideoCardHelpUrl);

    Key(w, "RamMb"); Int(w, r.RamMb);
    Verdict(w, "RamResult", r.RamResult);
    Key(w, "RamHelpUrl"); Str(w, r.RamHelpUrl);

    Key(w, "Os"); WriteOs(w, r.Os);
    Verdict(w, "OsResult", r.OsResult);
    Key(w, "OsResultSpecific"); Int(w, static_cast<int32_t>(r.OsResultSpecific));
    Key(w, "OsResultSpecific_str"); Str(w, OsSpecificResultText(r.OsResultSpecific));
    Key(w, "OsHelpUrl"); Str(w, r.OsHelpUrl);

    WriteList(w, "UsbControllerList", r.UsbControllerList, WriteUsb);
    Verdict(w, "UsbResult", r.UsbResult);
    Key(w, "UsbResultSpecific"); Int(w, static_cast<int32_t>(r.UsbResultSpecific));
    Key(w, "UsbResultSpecific_str"); Str(w, UsbSpecificResultText(r.UsbResultSpecific));
    WriteMatched(w, "UsbMatchedController", r.UsbMatchedController, WriteUsb);
    Key(w, "UsbHelpUrl"); Str(w, r.UsbHelpUrl);

    // WStr serves as the item writer, so this array holds plain strings where the other lists hold
    // objects.
    WriteList(w, "InternalErrors", r.InternalErrors, WStr);
    // Closes the root object, so every member has to be written before this point.
    return doc.Finish();
}
// clang-format on

}  // namespace

std::string WriteReportJson(const CompatReport& report, const std::optional<std::string>& deviceId, std::int64_t now)
{
    return WriteResults(report, now, [&](Writer& w) {
        // Tests whether an id was given, not whether it has text: an empty string still writes
        // "DeviceId" with an empty value.
        if (deviceId) {
            Key(w, "DeviceId");
            Str(w, *deviceId);
        }
    });
}

std::string WriteReportFileJson(const CompatReport& report, const ReportOrigin& origin, std::int64_t now)
{
    return WriteResults(report, now, [&](Writer& w) {
        Key(w, "Host");
        Str(w, origin.Host);
        Key(w, "DeviceId");
        Str(w, origin.DeviceId);
        Key(w, "Database");
        Str(w, origin.Database);
        // Left out when the serial is not known, so a reader has to allow for its absence; the
        // other origin members are written each time.
        if (origin.DatabaseSerial) {
            Key(w, "DatabaseSerial");
            w.Int64(*origin.DatabaseSerial);
        }
        // Written on real runs too, so a reader never has to guess from its absence.
        Key(w, "Mock");
        w.Bool(origin.Mock);
        Key(w, "Remediation");
        w.StartObject();
        // A pair such as ("VideoCardResult", "Driver") becomes a member of that name with that
        // text, in the order of the vector. Names are not checked for repeats, so a caller adding
        // one twice gets a duplicate key.
        for (const auto& [member, remedy] : origin.Remediation) {
            Key(w, member.c_str());
            Str(w, remedy);
        }
        w.EndObject();
    });
}

}  // namespace Compat
}  // namespace HVX
