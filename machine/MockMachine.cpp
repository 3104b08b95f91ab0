#include "machine/MockMachine.h"

#include "machine/TextConvert.h"

#include <cstdint>
#include <optional>
#include <string>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

namespace HVX {
namespace Compat {
namespace {

using rapidjson::SizeType;
using rapidjson::Value;

// Forwards SAX events to the document being built and refuses documents
// nested deeper than MockMachineMaxDepth. Together with iterative parsing this
// keeps a hostile file from exhausting either the stack or the heap by depth.
template <typename Target>
class DepthLimitedHandler {
public:
    explicit DepthLimitedHandler(Target& target) : target_(target) {}

    bool DepthExceeded() const { return depthExceeded_; }

    bool Null() { return target_.Null(); }
    bool Bool(bool b) { return target_.Bool(b); }
    bool Int(int i) { return target_.Int(i); }
    bool Uint(unsigned u) { return target_.Uint(u); }
    bool Int64(int64_t i) { return target_.Int64(i); }
    bool Uint64(uint64_t u) { return target_.Uint64(u); }
    bool Double(double d) { return target_.Double(d); }
    bool RawNumber(const char* s, SizeType len, bool copy) { return target_.RawNumber(s, len, copy); }
    bool String(const char* s, SizeType len, bool copy) { return target_.String(s, len, copy); }
    bool Key(const char* s, SizeType len, bool copy) { return target_.Key(s, len, copy); }
    bool StartObject() { return Enter() && target_.StartObject(); }
    bool EndObject(SizeType members)
    {
        --depth_;
        return target_.EndObject(members);
    }
    bool StartArray() { return Enter() && target_.StartArray(); }
    bool EndArray(SizeType elements)
    {
        --depth_;
        return target_.EndArray(elements);
    }

private:
    bool Enter()
    {
        if (++depth_ > MockMachineMaxDepth) {
            depthExceeded_ = true;
            return false;
        }
        return true;
    }

    Target& target_;
    unsigned depth_ = 0;
    bool depthExceeded_ = false;
};

// Runs the reader for Document::Populate and keeps its outcome.
struct LimitedParse {
    std::string_view text;
    bool validateUtf8 = false;
    rapidjson::ParseResult result;
    bool depthExceeded = false;

    template <typename Handler>
    bool operator()(Handler& document)
    {
        rapidjson::MemoryStream stream(text.data(), text.size());
        DepthLimitedHandler<Handler> limited(document);
        rapidjson::Reader reader;
        constexpr unsigned flags = rapidjson::kParseIterativeFlag;
        result = validateUtf8 ? reader.Parse<flags | rapidjson::kParseValidateEncodingFlag>(stream, limited)
                              : reader.Parse<flags>(stream, limited);
        depthExceeded = limited.DepthExceeded();
        return !result.IsError();
    }
};

// The first member `key` of `object` that `read` takes (gives a value for):
// a repeated key counts where it first holds a value of the wanted type.
template <typename Read>
auto FirstRead(const Value& object, const char* key, Read read) -> decltype(read(object))
{
    for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it) {
        if (it->name == key) {
            if (auto value = read(it->value))
                return value;
        }
    }
    return std::nullopt;
}

std::optional<int64_t> AsInteger(const Value& v)
{
    if (v.IsInt64())
        return v.GetInt64();
    if (v.IsUint64())
        return INT64_MAX;  // past int64: as large as a verdict or size can say
    return std::nullopt;
}

std::optional<std::string> AsText(const Value& v)
{
    if (!v.IsString())
        return std::nullopt;
    return std::string(v.GetString(), v.GetStringLength());
}

std::optional<bool> AsBool(const Value& v)
{
    return v.IsBool() ? std::optional<bool>(v.GetBool()) : std::nullopt;
}

// The first value `read` takes from member `sub` of the root's objects named
// `section` ("MatchedCpu"), in document order.
template <typename Read>
auto FirstInSections(const Value& root, const char* section, const char* sub, Read read) -> decltype(read(root))
{
    for (auto it = root.MemberBegin(); it != root.MemberEnd(); ++it) {
        if (it->name == section && it->value.IsObject()) {
            if (auto value = FirstRead(it->value, sub, read))
                return value;
        }
    }
    return std::nullopt;
}

void ReadRecorded(const Value& root, RecordedResults& out)
{
    out.DeviceId = FirstRead(root, "DeviceId", AsText);
    out.Host = FirstRead(root, "Host", AsText);
    out.Timestamp = FirstRead(root, "Timestamp", AsInteger);
    out.Mock = FirstRead(root, "Mock", AsBool);
    out.Database = FirstRead(root, "Database", AsText);
    // A Serial is written as an integer; one past int64 is no Serial at all.
    out.DatabaseSerial = FirstRead(root, "DatabaseSerial", [](const Value& v) {
        return v.IsInt64() ? std::optional<int64_t>(v.GetInt64()) : std::nullopt;
    });
    const auto remediation = FirstRead(root, "Remediation", [](const Value& v) {
        return v.IsObject() ? std::optional<const Value*>(&v) : std::nullopt;
    });
    for (std::size_t i = 0; remediation && i < out.Remediations.size(); ++i)
        out.Remediations[i] = FirstRead(**remediation, kRecordedVerdictKeys[i + 1], AsText);
    for (std::size_t i = 0; i < out.Verdicts.size(); ++i)
        out.Verdicts[i] = FirstRead(root, kRecordedVerdictKeys[i], AsInteger);
    out.RamMb = FirstRead(root, "RamMb", AsInteger);
    out.OsName = FirstInSections(root, "Os", "Name", AsText);
    out.CpuName = FirstInSections(root, "MatchedCpu", "Name", AsText);
    out.AdapterName = FirstInSections(root, "MatchedVideoCard", "Name", AsText);
    out.AdapterDriver = FirstInSections(root, "MatchedVideoCard", "DriverVersion", AsText);
    out.AdapterVendorId = FirstInSections(root, "MatchedVideoCard", "VendorId", AsInteger);
    out.AdapterDriverAccepted = FirstInSections(root, "MatchedVideoCard", "IsDriverCompatible", AsBool);
    // The adapters are those the machine was read from: the first "VideoCardList", its objects.
    const auto adapters = root.FindMember("VideoCardList");
    if (adapters == root.MemberEnd() || !adapters->value.IsArray())
        return;
    for (const auto& adapter : adapters->value.GetArray()) {
        if (!adapter.IsObject())
            continue;
        // The first text the adapter holds there is the one written; one that names no status records nothing.
        const auto text = FirstRead(adapter, "HybridGraphicsStatus", AsText);
        out.HybridAnswers.push_back(text ? HybridGraphicsStatusFromText(*text) : std::nullopt);
    }
}

// Reads members of one object with the defaults of the mock format and notes
// the first member whose type is wrong (which then reads as missing).
class MemberReader {
public:
    MemberReader(const Value& object, std::string path, MockMachineStatus& status)
        : object_(object), path_(std::move(path)), status_(status)
    {
    }

    const Value* Find(const char* key) const
    {
        // FindMember scans from the start, so a repeated key yields its first occurrence.
        auto it = object_.FindMember(key);
        return it == object_.MemberEnd() ? nullptr : &it->value;
    }

    std::wstring String(const char* key)
    {
        const Value* v = Find(key);
        if (!v) {
            return std::wstring();
        }
        if (!v->IsString()) {
            Flag(key, "expected a string");
            return std::wstring();
        }
        return Utf8ToWide(std::string(v->GetString(), v->GetStringLength()));
    }

    std::string NarrowString(const char* key)
    {
        const Value* v = Find(key);
        if (!v) {
            return std::string();
        }
        if (!v->IsString()) {
            Flag(key, "expected a string");
            return std::string();
        }
        return std::string(v->GetString(), v->GetStringLength());
    }

    // The low 32 bits of a JSON integer, as a signed number.
    int32_t Int(const char* key)
    {
        const Value* v = Find(key);
        if (!v) {
            return 0;
        }
        if (v->IsInt64()) {
            return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v->GetInt64())));
        }
        if (v->IsUint64()) {
            return static_cast<int32_t>(static_cast<uint32_t>(v->GetUint64()));
        }
        Flag(key, "expected an integer");
        return 0;
    }

    // Only the literal true is true.
    bool Bool(const char* key)
    {
        const Value* v = Find(key);
        if (!v) {
            return false;
        }
        if (!v->IsBool()) {
            Flag(key, "expected true or false");
            return false;
        }
        return v->GetBool();
    }

    // The array under `key`, or nullptr when it is missing or not an array.
    const Value* Array(const char* key)
    {
        const Value* v = Find(key);
        if (!v) {
            return nullptr;
        }
        if (!v->IsArray()) {
            Flag(key, "expected an array");
            return nullptr;
        }
        return v;
    }

    const Value* Object(const char* key)
    {
        const Value* v = Find(key);
        if (!v) {
            return nullptr;
        }
        if (!v->IsObject()) {
            Flag(key, "expected an object");
            return nullptr;
        }
        return v;
    }

    std::string Path(const char* key) const { return path_.empty() ? key : path_ + "." + key; }

private:
    void Flag(const char* key, const char* what)
    {
        if (status_.Valid) {
            status_.Valid = false;
            status_.Failure = MockMachineFailure::BadMember;
            status_.Error = Path(key) + ": " + what;
        }
    }

    const Value& object_;
    std::string path_;
    MockMachineStatus& status_;
};

CpuInfo ReadCpu(MemberReader& m)
{
    CpuInfo cpu;
    cpu.Name = m.String("Name");
    cpu.Manufacturer = m.String("Manufacturer");
    cpu.Level = m.Int("Level");
    cpu.Model = m.Int("Model");
    cpu.Stepping = m.Int("Stepping");
    cpu.NumberOfCores = m.Int("NumberOfCores");
    cpu.NumberOfLogicalProcessors = m.Int("NumberOfLogicalProcessors");
    cpu.MaxFrequencyMhz = m.Int("MaxFrequencyMhz");
    return cpu;
}

VideoCardInfo ReadVideoCard(MemberReader& m)
{
    VideoCardInfo card;
    card.Name = m.String("Name");
    card.VendorId = m.Int("VendorId");
    card.ProductId = m.Int("ProductId");
    card.SubsysVendorId = m.Int("SubsysVendorId");
    // The revision comes from this member's low byte, not from "SubsysRevId", so mock
    // files written by earlier releases keep their verdicts against the revision rules.
    card.SubsysRevId = static_cast<uint8_t>(card.SubsysVendorId & 0xFF);
    card.VRamMb = m.Int("VRamMb");
    card.DriverVersion = m.String("DriverVersion");
    return card;
}

OsInfo ReadOs(MemberReader& m)
{
    OsInfo os;
    os.Name = m.String("Name");
    os.Is64bit = m.Bool("Is64bit");
    os.IsServer = m.Bool("IsServer");
    os.IsVistaOrGreater = m.Bool("IsVistaOrGreater");
    os.Version = static_cast<WindowsVersion>(m.Int("Version"));
    return os;
}

UsbController ReadUsbController(MemberReader& m)
{
    UsbController usb;
    usb.Name = m.String("Name");
    usb.VendorId = m.Int("VendorId");
    usb.ProductId = m.Int("ProductId");
    usb.UsbMajorVersion = static_cast<uint8_t>(m.Int("UsbMajorVersion") & 0xFF);
    usb.ProgIf = static_cast<uint8_t>(m.Int("ProgIf") & 0xFF);
    usb.DriverProvider = m.String("DriverProvider");
    usb.DriverDescription = m.String("DriverDescription");
    usb.DriverVersion = VersionQuad::ParseMockVersion(m.NarrowString("DriverVersion"));
    return usb;
}

// Reads every element of the array `key` of the root with `read`; elements
// that are not objects are skipped and make the file invalid.
template <typename Record, typename ReadFn>
std::vector<Record> ReadList(MemberReader& root, const char* key, MockMachineStatus& status, ReadFn read)
{
    std::vector<Record> list;
    const Value* array = root.Array(key);
    if (!array) {
        return list;
    }
    list.reserve(array->Size());
    for (SizeType i = 0; i < array->Size(); ++i) {
        const std::string path = root.Path(key) + "[" + std::to_string(i) + "]";
        const Value& element = (*array)[i];
        if (!element.IsObject()) {
            if (status.Valid) {
                status.Valid = false;
                status.Failure = MockMachineFailure::BadMember;
                status.Error = path + ": expected an object";
            }
            continue;
        }
        MemberReader member(element, path, status);
        list.push_back(read(member));
    }
    return list;
}

}  // namespace

const char* const kRecordedVerdictKeys[6] = {"OverallResult", "OsResult",  "RamResult",
                                             "UsbResult",     "CpuResult", "VideoCardResult"};

bool RecordedResults::HasVerdicts() const
{
    for (const auto& v : Verdicts) {
        if (v)
            return true;
    }
    return false;
}

CompatReport LoadMockMachine(std::string_view text)
{
    return LoadMockMachine(text, nullptr);
}

CompatReport LoadMockMachine(std::string_view text, MockMachineStatus* status, RecordedResults* recorded,
                             bool validateUtf8)
{
    if (recorded)
        *recorded = RecordedResults();
    MockMachineStatus local;
    MockMachineStatus& st = status ? *status : local;
    st = MockMachineStatus();

    CompatReport report;
    // Whatever cannot be read reads as a root without members, and so an "Os"
    // without members: version code 0, like any missing integer.
    report.Os.Version = WindowsVersion(0);

    rapidjson::Document document;
    LimitedParse parse{text, validateUtf8, {}, false};
    document.Populate(parse);
    if (parse.result.IsError()) {
        st.Valid = false;
        st.ParseFailed = true;
        st.Failure = parse.depthExceeded                                          ? MockMachineFailure::TooDeep
                     : parse.result.Code() == rapidjson::kParseErrorDocumentEmpty ? MockMachineFailure::Empty
                                                                                  : MockMachineFailure::NotJson;
        st.Offset = parse.result.Offset();
        st.Error =
            parse.depthExceeded ? "Document nested too deeply." : rapidjson::GetParseError_En(parse.result.Code());
        return report;
    }
    if (!document.IsObject()) {
        st.Valid = false;
        st.Failure = MockMachineFailure::RootNotObject;
        st.Error = "The root of the document is not an object.";
        return report;
    }

    MemberReader root(document, std::string(), st);
    report.CpuList = ReadList<CpuInfo>(root, "CpuList", st, ReadCpu);
    report.VideoCardList = ReadList<VideoCardInfo>(root, "VideoCardList", st, ReadVideoCard);
    report.RamMb = root.Int("RamMb");
    if (const Value* os = root.Object("Os")) {
        MemberReader member(*os, "Os", st);
        report.Os = ReadOs(member);
    }
    report.UsbControllerList = ReadList<UsbController>(root, "UsbControllerList", st, ReadUsbController);
    if (recorded)
        ReadRecorded(document, *recorded);
    return report;
}

}  // namespace Compat
}  // namespace HVX
