/*
 * Turns a finished compatibility report into advice: for each category that did not pass, the
 * reasons, what would pass and the kind of remedy. BuildAdvice takes the remedies from
 * RemediationsOf, calls one builder per failing category, and returns blocks that WriteAdviceText
 * or WriteAdviceJson can render. The reasons are worked out again from the results and matches
 * stored in the report, while the lists of accepted parts come from the database, so the two
 * should belong to the same run. Nothing is kept between calls; each builder fills a block of its
 * own.
 */
#include "reports/Advice.h"

#include "compat/HelpLinks.h"
#include "compat/JsonDocumentWriter.h"
#include "compat/Rules.h"
#include "machine/TextConvert.h"

#include <algorithm>
#include <initializer_list>
#include <cstdio>
#include <map>
#include <tuple>
#include <utility>

namespace HVX {
namespace Reports {

using namespace Compat;

namespace {

// The mask keeps the low 16 bits, so the result has exactly four digits: 4318 gives "10DE", and a
// negative id such as -1 gives "FFFF" instead of eight digits.
std::string Hex4(int32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value) & 0xFFFFu);
    return text;
}

// Divides by 1024, not 1000, so 8192 reads "8.0 GB" and 7900 reads "7.7 GB".
std::string Gb(int32_t mb)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f GB", mb / 1024.0);
    return text;
}

// Only trailing blanks and tabs go; leading ones stay, and a text made of nothing else becomes
// empty.
std::string Trimmed(const std::wstring& text)
{
    std::string s = WideToUtf8(text);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    return s;
}

// Processor names from the platform often end in padding blanks.
std::string Quoted(const std::wstring& text)
{
    return "\"" + Trimmed(text) + "\"";
}

// A linear search that keeps the order of first appearance, which the printed lists rely on. A set
// would sort the items instead.
void AddUnique(std::vector<std::string>& items, std::string item)
{
    if (std::find(items.begin(), items.end(), item) == items.end())
        items.push_back(std::move(item));
}

// ---- operating system -------------------------------------------------------

std::string PassingSystemsText()
{
    // Every version code in the range is put through JudgeOs as a 64-bit system, and the ones that
    // pass are named. The text therefore follows the rule itself: a change in JudgeOs shows up
    // here without an edit, but a version coded above WIN_10 needs the loop's upper bound raised.
    std::string text;
    for (int32_t code = static_cast<int32_t>(WindowsVersion::WIN_OTHER);
         code <= static_cast<int32_t>(WindowsVersion::WIN_10); ++code) {
        OsInfo os;
        os.Is64bit = true;
        os.Version = static_cast<WindowsVersion>(code);
        if (JudgeOs(os).Result != OsSpecificResult::PASS)
            continue;
        text += (text.empty() ? "" : "; ") + WindowsVersionText(os.Version);
    }
    return text;
}

// Expects a system that did not pass. A 32-bit system and a server edition are separate reasons,
// and both are given when both hold. The version is discussed only when neither applies, because
// installing a service pack would not cure the wrong edition.
AdviceBlock OsAdvice(const CompatReport& r)
{
    AdviceBlock b;
    const std::string name = r.Os.Name.empty() ? "the system" : Quoted(r.Os.Name);
    if (!r.Os.Is64bit)
        b.Why.push_back(name + " is a 32-bit system; the headset needs a 64-bit Windows");
    if (r.Os.IsServer)
        b.Why.push_back(name + " is a server edition; the headset needs a desktop Windows");
    if (r.Os.Is64bit && !r.Os.IsServer) {
        switch (r.OsResultSpecific) {
        case OsSpecificResult::WIN7_INSTALL_SP1:
            b.Why.push_back(name + " is Windows 7 without Service Pack 1; installing SP1 is enough");
            break;
        case OsSpecificResult::WIN8_INSTALL_8_1:
            b.Why.push_back(name + " is Windows 8.0; the free update to Windows 8.1 is enough");
            break;
        default:
            b.Why.push_back(name + " is " + WindowsVersionText(r.Os.Version) + " (version code " +
                            std::to_string(static_cast<int32_t>(r.Os.Version)) +
                            "), which is not a Windows version that passes");
            break;
        }
    }
    b.WouldPass.push_back({"64-bit desktop editions", {PassingSystemsText()}});
    return b;
}

// ---- memory -----------------------------------------------------------------

AdviceBlock RamAdvice(const CompatReport& r)
{
    AdviceBlock b;
    // A negative size stands for "could not be read", so it must be caught before the size is
    // compared or printed. Zero counts as a real size and gets the ordinary text.
    if (r.RamMb < 0) {
        b.Why.push_back("the size of the installed memory could not be read");
        b.Why.push_back("to get it read: run rigscout on the machine itself, or give \"RamMb\" in the mock file");
    } else {
        b.Why.push_back(std::to_string(r.RamMb) + " MiB (" + Gb(r.RamMb) + ") installed, " +
                        std::to_string(kPassingRamMb) + " MiB (" + Gb(kPassingRamMb) + ") needed");
    }
    b.WouldPass.push_back(
        {"Memory for each verdict",
         {"PASS: " + std::to_string(kPassingRamMb) + " MiB (" + Gb(kPassingRamMb) + ") or more",
          "FAIL: less than " + std::to_string(kPassingRamMb) + " MiB", "UNKNOWN: the size cannot be read"}});
    return b;
}

// ---- USB --------------------------------------------------------------------

std::string ControllerLabel(const UsbController& c)
{
    // The ids always follow the name, because several controllers can share one name. A nameless
    // controller from vendor 0x8086 with product 0x1E31 ends in "controller (8086:1E31)".
    const std::string vendor = VendorLabel(c.VendorId);
    return (c.Name.empty() ? vendor + " controller" : Quoted(c.Name)) + " (" + Hex4(c.VendorId) + ":" +
           Hex4(c.ProductId) + ")";
}

// A product id of -1 matches every device of the vendor, so it must be tested before Hex4, which
// would print it as "FFFF". The driver part appears only for entries that name a provider; a
// version without a provider is not shown.
std::string RequirementLabel(const UsbRequirement& e)
{
    std::string text =
        VendorLabel(e.VendorId) + " " + (e.ProductId == -1 ? std::string("(any device)") : Hex4(e.ProductId));
    if (!e.DriverProviderName.empty())
        text += ", driver from " + Quoted(e.DriverProviderName) + " " + e.DriverVersion.ToString() + " or newer";
    return text;
}

void AddUsbLists(AdviceBlock& b, const CompatReport& r, const CompatibilityDatabase& db)
{
    // Keeps the entries for this Windows version and those for any version. A device listed under
    // both would give the same label twice, which is why the items go through AddUnique.
    auto forSystem = [&](const std::vector<UsbRequirement>& list) {
        std::vector<std::string> items;
        for (const auto& e : list) {
            if (e.Os == WindowsVersion::WIN_ANY || e.Os == r.Os.Version)
                AddUnique(items, RequirementLabel(e));
        }
        return items;
    };
    const std::string system = WindowsVersionText(r.Os.Version);
    auto white = forSystem(db.UsbWhiteList);
    white.push_back("any other USB 3 host controller that is on no list of the database");
    b.WouldPass.push_back({"USB 3 controllers that pass on " + system, white});
    // With no minimum entry for this system, a general sentence takes the place of the list, so
    // the block never shows a title with nothing below it.
    const auto minimum = forSystem(db.UsbMinSpecList);
    b.WouldPass.push_back({"Controllers that give MINSPEC on " + system,
                           minimum.empty() ? std::vector<std::string>{"any USB 2 host controller"} : minimum});
}

AdviceBlock UsbAdvice(const CompatReport& r, const CompatibilityDatabase& db)
{
    AdviceBlock b;
    const auto version = static_cast<int32_t>(r.Os.Version);
    // Both halves of the condition are needed. An UNKNOWN result on a system where USB is judged
    // goes on to the controller loop and the lists below. Here the function returns early, since
    // lists of controllers would not help on a system where none of them is judged.
    if (r.UsbResultSpecific == UsbSpecificResult::UNKNOWN && (r.Os.IsServer || (version >= 1 && version <= 4))) {
        b.Why.push_back("USB controllers are not judged on a server edition or on Windows older than 7 SP1 (this "
                        "system: " +
                        WindowsVersionText(r.Os.Version) + ")");
        b.Why.push_back("to get them judged: run the check on a 64-bit desktop Windows");
        b.WouldPass.push_back({"Systems on which USB is judged", {PassingSystemsText()}});
        return b;
    }
    // Set by any controller of major version 3 or higher, blocked ones included. It only selects
    // the wording further down: MINSPEC with a USB 3 controller present says that none passes,
    // without one it says that there is USB 2 only.
    bool usb3 = false;
    for (const auto& c : r.UsbControllerList) {
        usb3 = usb3 || c.UsbMajorVersion >= 3;
        if (c.IsBlacklisted) {
            const UsbRequirement& e = c.MatchedRefernce;
            b.Why.push_back(ControllerLabel(c) + " is on the block list (" + VendorLabel(e.VendorId) + " " +
                            (e.ProductId == -1 ? std::string("controllers of every device id") : Hex4(e.ProductId)) +
                            ", " + WindowsVersionText(e.Os) + ")");
        }
        // Driver findings start with "note:" because they are remarks beside the verdict. They are
        // independent of the block list test, so one controller can add up to three lines.
        if (c.IsDriverOutdated)
            b.Why.push_back("note: the driver " + c.DriverVersion.ToString() + " of " + ControllerLabel(c) +
                            " is older than " + c.MatchedRefernce.DriverVersion.ToString() +
                            ", which the database names");
        if (c.IsDriverProviderMismatch)
            b.Why.push_back("note: the driver of " + ControllerLabel(c) + " comes from " + Quoted(c.DriverProvider) +
                            ", the database names " + Quoted(c.MatchedRefernce.DriverProviderName));
    }
    // The loop has already added its lines for single controllers, so the summary is inserted at
    // the front to be read first. Results without a summary of their own keep just those lines.
    switch (r.UsbResultSpecific) {
    case UsbSpecificResult::NO_USB2_OR_3:
        b.Why.insert(b.Why.begin(), r.UsbControllerList.empty() ? std::string("no USB host controller was found")
                                                                : std::string("no USB 2 or USB 3 host controller"));
        break;
    case UsbSpecificResult::MIXED_PASS_FAIL:
        b.Why.insert(b.Why.begin(), "some controllers are fine but others are on the block list; the checker cannot "
                                    "tell which one the headset will use");
        break;
    case UsbSpecificResult::MINSPEC:
        b.Why.insert(b.Why.begin(), usb3 ? std::string("no USB 3 host controller that passes")
                                         : std::string("no USB 3 host controller, USB 2 only"));
        break;
    case UsbSpecificResult::BLACKLIST:
        b.Why.insert(b.Why.begin(),
                     std::string(usb3 ? "no usable USB 3 host controller" : "no usable USB host controller") +
                         ": every one is on the block list");
        break;
    default: break;
    }
    AddUsbLists(b, r, db);
    return b;
}

// ---- processor --------------------------------------------------------------

std::string CoreLabel(int32_t coreType, int32_t generation, int32_t perfTag, const std::wstring& flags)
{
    // The model number is put together by arithmetic, which keeps the zeros inside it: generation
    // 5 with tag 5 gives 5005, and generation 4 with tag 770 and flag K gives "i7-4770K". This
    // holds as long as the tag stays below 1000.
    return "i" + std::to_string(coreType) + "-" + std::to_string(generation * 1000 + perfTag) + WideToUtf8(flags);
}

// "Core i7, generation 4: 18 models from i7-4770 to i7-4980HQ: i7-4770, ..." per
// family and generation, then the name entries.
std::vector<std::string> CpuListItems(const std::vector<CpuRequirement>& list)
{
    // The map orders the groups by core type and then by generation, whatever the order in the
    // database. It holds pointers into the list argument, which is valid because the groups do not
    // outlive this call.
    std::map<std::pair<int32_t, int32_t>, std::vector<const CpuRequirement*>> groups;
    std::vector<std::string> names;
    for (const auto& e : list) {
        if (!e.NameSubStr.empty())
            AddUnique(names, "names containing \"" + Trimmed(e.NameSubStr) + "\"");
        else
            groups[{e.CoreType, e.Generation}].push_back(&e);
    }
    std::vector<std::string> items;
    for (auto& [key, entries] : groups) {
        // Sorting makes the first and last entries the ends of the printed range. The flags break
        // ties, so models with the same number, such as 4770 and 4770K, come out in a fixed order.
        std::sort(entries.begin(), entries.end(), [](const CpuRequirement* a, const CpuRequirement* b) {
            return std::tie(a->PerfTag, a->Flags) < std::tie(b->PerfTag, b->Flags);
        });
        std::string item = "Core i" + std::to_string(key.first) + ", generation " + std::to_string(key.second) + ": ";
        const auto& lo = *entries.front();
        const auto& hi = *entries.back();
        if (entries.size() == 1) {
            item += CoreLabel(lo.CoreType, lo.Generation, lo.PerfTag, lo.Flags);
        } else {
            item += std::to_string(entries.size()) + " models from " +
                    CoreLabel(lo.CoreType, lo.Generation, lo.PerfTag, lo.Flags) + " to " +
                    CoreLabel(hi.CoreType, hi.Generation, hi.PerfTag, hi.Flags) + ":";
            for (const auto* e : entries)
                item += " " + CoreLabel(e->CoreType, e->Generation, e->PerfTag, e->Flags);
        }
        items.push_back(std::move(item));
    }
    // Name entries have no model number to sort by, so they follow the families in database order.
    items.insert(items.end(), names.begin(), names.end());
    return items;
}

// Uses the same constants that CpuAdvice compares with when it lists the faults of a Xeon, so the
// stated rule and the reasons move together. "E7" and the L model are fixed text and need an edit
// here if that part of the rule changes.
std::string XeonRuleText()
{
    return "Xeon E" + std::to_string(kXeonMinCoreType) + " or E7, v" + std::to_string(kXeonMinRevision) +
           " or later, with " + std::to_string(kXeonMinCores) + " cores or more, not an L model (judged by name)";
}

// Why processors or graphics adapters were not judged at all, or why none was
// found (`missing`); true when one of these is the explanation.
bool ExplainNothingJudged(AdviceBlock& b, const CompatReport& r, const char* parts, const char* part, bool found,
                          std::initializer_list<const char*> missing)
{
    // The order runs from the general cause to the particular one. An old Windows or a query
    // service that did not start also leaves the part missing, and saying "not found" would then
    // mislead.
    if (!r.Os.IsVistaOrGreater) {
        b.Why.push_back(std::string(parts) + " are not judged on Windows older than Vista");
        b.Why.push_back("to get it judged: run the check on Windows 7 SP1, 8.1 or 10");
        return true;
    }
    if (!r.ProbeReady) {
        b.Why.push_back(std::string("the ") + part +
                        " could not be read: the machine query service (WMI) did not start");
        b.Why.push_back("to get it read: restart the Windows Management Instrumentation service (winmgmt) and run "
                        "the check again");
        return true;
    }
    // A false return means that the part was found, so callers may dereference their matched
    // pointer in that branch and nowhere else without a test of their own.
    if (found)
        return false;
    b.Why.insert(b.Why.end(), missing.begin(), missing.end());
    return true;
}

AdviceBlock CpuAdvice(const CompatReport& r, const CompatibilityDatabase& db)
{
    AdviceBlock b;
    const CpuInfo* m = r.MatchedCpu.get();
    if (!ExplainNothingJudged(
            b, r, "processors", "processor", m != nullptr,
            {"no processor was found",
             "to get it read: run rigscout on the machine itself, or fill \"CpuList\" in the mock file"})) {
        const std::string name = m->Name.empty() ? std::string("the processor (no name)") : Quoted(m->Name);
        // Empty when the name is not a Core model; the label then has no model in parentheses. For
        // a name read as core type 7, generation 4, tag 770 it adds " (i7-4770)".
        const auto core = ParseCoreKey(m->Name);
        const std::string key =
            core ? " (" + CoreLabel(core->CoreType, core->Generation, core->PerfTag, core->Flags) + ")" : std::string();
        switch (m->CompatibilityReason) {
        case CpuMatchReason::WHITELISTED:
            // The WHITELISTED reason also covers a match on the minimum list, and only the
            // compatibility value tells the two apart.
            if (m->Compatibility == CompatResult::MINSPEC)
                b.Why.push_back(name + key + " is on the minimum list, not on the white list");
            break;
        case CpuMatchReason::BLACKLISTED: b.Why.push_back(name + key + " is on the block list"); break;
        case CpuMatchReason::UNSUPPORTED_CLASS:
            // For another maker the family is the whole explanation. For an Intel processor the
            // name is at issue, since it fits neither known pattern nor any name entry.
            if (m->Manufacturer != L"GenuineIntel")
                b.Why.push_back(name + " (" +
                                (m->Manufacturer.empty() ? std::string("no maker") : WideToUtf8(m->Manufacturer)) +
                                ") is not a processor family the database lists");
            else
                b.Why.push_back(name + " is neither a Core i3/i5/i7/i9 nor a Xeon E3/E5/E7 name, and no name on "
                                       "the database's lists matches it");
            break;
        case CpuMatchReason::INTEL_HEURISTIC:
            // The report does not say which part of the Xeon rule failed, so the name is parsed
            // again and each condition is tested separately. An E3 v2 with 4 cores can thus
            // produce several lines at once. These tests have to mirror the rule that gave the
            // verdict, or the reasons will contradict it.
            if (const auto xeon = ParseXeonKey(m->Name)) {
                std::vector<std::string> faults;
                if (xeon->CoreType < kXeonMinCoreType)
                    faults.push_back("it is an E" + std::to_string(xeon->CoreType) + ", an E" +
                                     std::to_string(kXeonMinCoreType) + " or E7 is needed");
                if (m->NumberOfCores < kXeonMinCores)
                    faults.push_back(std::to_string(m->NumberOfCores) + " cores, " + std::to_string(kXeonMinCores) +
                                     " or more needed");
                if (xeon->Revision < kXeonMinRevision)
                    faults.push_back("version v" + std::to_string(xeon->Revision) + ", v" +
                                     std::to_string(kXeonMinRevision) + " or later needed");
                if (xeon->Flags == L"L")
                    faults.push_back("an L (low-power) model");
                for (const auto& f : faults)
                    b.Why.push_back(name + ": " + f);
            }
            break;
        default: b.Why.push_back(name + key + " is on none of the database's processor lists"); break;
        }
    }
    b.WouldPass.push_back({"White list (PASS)", CpuListItems(db.CpuWhiteList)});
    // Relies on the white list being the block added last, so this line must stay directly after
    // it. The Xeon rule passes by name and has no database entry, which is why it is added by
    // hand.
    b.WouldPass.back().Items.push_back(XeonRuleText());
    // A processor that already has MINSPEC gains nothing from the minimum list, so only the way to
    // PASS is shown.
    if (r.CpuResult != CompatResult::MINSPEC)
        b.WouldPass.push_back({"Minimum list (MINSPEC)", CpuListItems(db.CpuMinSpecList)});
    return b;
}

// ---- graphics ---------------------------------------------------------------

std::string AdapterLabel(const VideoCardInfo& v)
{
    return (v.Name.empty() ? std::string("the adapter (no name)") : Quoted(v.Name)) + " (" + Hex4(v.VendorId) + ":" +
           Hex4(v.ProductId) + ")";
}

void ExplainListMiss(AdviceBlock& b, const VideoCardInfo& v, const CompatibilityDatabase& db)
{
    // Tells "the model is unknown" from "the model is listed, but this card misses a condition".
    // Once an entry has the same vendor and product, the general sentence at the end is suppressed
    // and the entries explain the miss themselves.
    bool near = false;
    for (const auto* list : {&db.VideoCardWhiteList, &db.VideoCardMinSpecList}) {
        for (const auto& e : *list) {
            if (e.VendorId != v.VendorId || e.ProductId != v.ProductId)
                continue;
            near = true;
            // In an entry, revision 255 accepts every revision and a memory size of 0 asks for
            // none. Memory is compared only when the revision fits: a card with 3072 MB against an
            // entry of 4096 MB is told about memory only if the entry covers its revision.
            if (e.SubsysRevId != 255 && e.SubsysRevId != v.SubsysRevId) {
                char rev[64];
                std::snprintf(rev, sizeof rev, "revision %02X, the entry needs %02X", v.SubsysRevId, e.SubsysRevId);
                b.Why.push_back(AdapterLabel(v) + " is listed as " + Quoted(e.Name) +
                                " only for another revision: " + rev);
            } else if (e.VRamMb != 0 && v.VRamMb < e.VRamMb) {
                b.Why.push_back(AdapterLabel(v) + " has " + std::to_string(v.VRamMb) + " MB of video memory, " +
                                Quoted(e.Name) + " needs " + std::to_string(e.VRamMb) + " MB");
            }
        }
    }
    if (!near)
        b.Why.push_back(AdapterLabel(v) + " is on neither the white list nor the minimum list of the database");
}

// Vendors come in order of first appearance, then the machine's own vendor is moved to the front
// without disturbing the others. Entries that differ only in product id or revision share a name
// and collapse into one item. If no group has the given vendor, the order stays as it was.
std::vector<std::pair<int32_t, std::vector<std::string>>> ByVendor(const std::vector<VideoCardInfo>& list,
                                                                   int32_t firstVendor)
{
    std::vector<std::pair<int32_t, std::vector<std::string>>> groups;
    for (const auto& e : list) {
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == e.VendorId; });
        if (it == groups.end()) {
            groups.push_back({e.VendorId, {}});
            // Adding a group can move the vector's storage, so the iterator is taken anew before
            // it is used.
            it = groups.end() - 1;
        }
        AddUnique(it->second, WideToUtf8(e.Name));
    }
    std::stable_partition(groups.begin(), groups.end(), [&](const auto& g) { return g.first == firstVendor; });
    return groups;
}

// Call only for an adapter whose driver was judged incompatible; the last branch below depends on
// that.
void ExplainDriver(AdviceBlock& b, const VideoCardInfo& v)
{
    const VideoDriverMinimum* entry = FindVideoDriverMinimum(v.VendorId);
    const std::string driver = v.DriverVersion.empty() ? std::string("(none)") : WideToUtf8(v.DriverVersion);
    if (!entry) {
        std::string vendors;
        for (const auto& e : VideoDriverMinimums())
            vendors += (vendors.empty() ? "" : " and ") + std::string(e.VendorName);
        b.Why.push_back("drivers are accepted only for " + vendors + " adapters; " + AdapterLabel(v) + " is from " +
                        VendorLabel(v.VendorId));
        // Returns without a "Driver" entry, because no driver version of this vendor would be
        // accepted.
        return;
    }
    // Parsed again as the rule did; a text it cannot read was already noted in the run's errors.
    const VersionQuad version = VersionQuad::ParseDriverVersion(v.DriverVersion);
    // The failed value must be tested first, since it is no real version and comparing it with the
    // minimum would give a meaningless reason. What is neither unreadable nor too old is taken, by
    // elimination, to be a rejected release.
    if (version == VersionQuad::Failed())
        b.Why.push_back("driver version " + Quoted(v.DriverVersion) + " cannot be read as four numbers");
    else if (version.IsOlderThan(entry->Minimum))
        b.Why.push_back("driver " + driver + " is older than " + entry->Minimum.ToString() + ", the oldest " +
                        entry->VendorName + " driver accepted");
    else
        b.Why.push_back("driver " + driver + " is a " + entry->VendorName + " release known not to work");
    std::string needed = entry->VendorName + std::string(" driver ") + entry->Minimum.ToString() + " or newer";
    // The rejected text may be a null pointer or empty, and both mean that there is no exception
    // to name.
    if (entry->Rejected && *entry->Rejected)
        needed += ", except " + WideToUtf8(entry->Rejected);
    // The driver help page even when the verdict chose another link (an unlisted adapter gives FAIL).
    b.WouldPass.insert(b.WouldPass.begin(), {"Driver", {needed, "how to update: " + HelpLink(HelpCode::VideoDriver)}});
}

std::string HybridText(HybridGraphicsStatus status)
{
    switch (status) {
    case HybridGraphicsStatus::CoprocQueryFailure:
        return "the NVIDIA library could not tell whether the adapter renders for another one (hybrid graphics)";
    case HybridGraphicsStatus::NoOutput:
        return "the adapter drives no display output of its own (hybrid graphics): the headset cannot be plugged "
               "into it";
    default: return "the hybrid-graphics check failed (" + HybridGraphicsStatusText(status) + ")";
    }
}

AdviceBlock GraphicsAdvice(const CompatReport& r, const CompatibilityDatabase& db)
{
    // List membership, the hybrid check and the driver are examined independently, so one adapter
    // can collect reasons from all three. The driver's reason comes last, while ExplainDriver puts
    // what it needs at the front of the accepted items.
    AdviceBlock b;
    const VideoCardInfo* v = r.MatchedVideoCard.get();
    if (!ExplainNothingJudged(b, r, "graphics adapters", "graphics adapter", v != nullptr,
                              {"no graphics adapter was found"})) {
        auto on = [&r](DatabaseList list) {
            return std::any_of(r.VideoCardEntries.begin(), r.VideoCardEntries.end(),
                               [list](const DatabaseEntryRef& e) { return e.List == list; });
        };
        const bool onWhite = on(DatabaseList::VideoCardWhite), onMin = on(DatabaseList::VideoCardMinSpec);
        // Being on the white list settles the question even if the adapter is on the minimum list
        // too; then nothing is said about lists and the cause lies in the checks below.
        if (!onWhite && !onMin)
            ExplainListMiss(b, *v, db);
        else if (!onWhite)
            b.Why.push_back(AdapterLabel(*v) + " is on the minimum list as " + Quoted(v->WhitelistName) +
                            ", not on the white list");
        if (!v->PassHybridCheck)
            b.Why.push_back(HybridText(v->HybridGraphicsStatus));
    }
    // Without an adapter the vendor is 0, and the groups keep database order unless the list has a
    // vendor with that id.
    const int32_t ownVendor = v ? v->VendorId : 0;
    for (const auto& [vendor, names] : ByVendor(db.VideoCardWhiteList, ownVendor))
        b.WouldPass.push_back({"White list (PASS), " + VendorLabel(vendor), names});
    for (const auto& [vendor, names] : ByVendor(db.VideoCardMinSpecList, ownVendor))
        b.WouldPass.push_back({"Minimum list (MINSPEC), " + VendorLabel(vendor), names});
    // Whatever verdict an outdated driver led to, the version needed is named.
    if (v && r.Os.IsVistaOrGreater && !v->IsDriverCompatible)
        ExplainDriver(b, *v);
    return b;
}

// ---- what it would take -----------------------------------------------------

// Whether a name reads as a laptop part: "(laptop)", "Max-Q", "Mobile", or a
// model number with the M of mobile graphics ("GTX 980M", "Radeon R9 M390X").
bool NamesLaptopPart(const std::wstring& name)
{
    // Only A to Z are lowered, which is enough for the words searched and does not depend on the
    // locale. The model number test further down reads the original name, so its M and X must be
    // capitals.
    std::wstring lower;
    for (const wchar_t c : name)
        lower += (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
    for (const wchar_t* word : {L"laptop", L"max-q", L"mobile", L"notebook"}) {
        if (lower.find(word) != std::wstring::npos)
            return true;
    }
    // Only Radeon names lead with the M; a Quadro M6000 is a desktop card.
    const bool radeon = lower.find(L"radeon") != std::wstring::npos;
    std::size_t i = 0;
    while (i < name.size()) {
        // The search returns npos after the last separator, and the minimum turns that into the
        // end of the name. Two separators in a row give an empty token, which the size tests
        // reject before its first or last character is read.
        const std::size_t end = std::min(name.find_first_of(L" ()", i), name.size());
        const std::wstring token = name.substr(i, end - i);
        i = end + 1;
        // Requires at least three digits in the half-open range. "980M" checks positions 0 to 3
        // and passes; "M390X" checks 1 to 4 and passes once the name contains "radeon"; a short
        // token such as "M2" fails.
        auto digits = [&token](std::size_t from, std::size_t to) {
            return to > from + 2 && std::all_of(token.begin() + from, token.begin() + to,
                                                [](wchar_t c) { return c >= L'0' && c <= L'9'; });
        };
        if (token.size() > 3 && token.back() == L'M' && digits(0, token.size() - 1))
            return true;
        if (radeon && token.size() > 3 && token.front() == L'M' &&
            digits(1, token.back() == L'X' ? token.size() - 1 : token.size()))
            return true;
    }
    return false;
}

// The machine description has no chassis type, so a laptop is told by its
// parts: a Core model with a mobile suffix (H, HQ, U, M, QM, Y, G7) or a
// graphics adapter, or the database entry it matched, named as a laptop part.
// A laptop takes no graphics or USB card, so a part there means a new PC.
bool IsPortable(const CompatReport& r)
{
    // Looks at every processor, not just the matched one. H, U, M or Y count anywhere in the
    // suffix, but G only at its start: "HQ" is portable through its H, while "K" is not.
    for (const auto& cpu : r.CpuList) {
        const auto core = ParseCoreKey(cpu.Name);
        if (core && !core->Flags.empty() &&
            (core->Flags.find_first_of(L"HUMY") != std::wstring::npos || core->Flags.front() == L'G'))
            return true;
    }
    for (const auto& v : r.VideoCardList) {
        if (NamesLaptopPart(v.Name) || NamesLaptopPart(v.WhitelistName))
            return true;
    }
    return r.MatchedVideoCard && NamesLaptopPart(r.MatchedVideoCard->WhitelistName);
}

// Shared by the USB and graphics remedies, so both agree on whether the machine can take a card.
Remediation PartFor(const CompatReport& r)
{
    return IsPortable(r) ? Remediation::NewPC : Remediation::Part;
}

// An unknown version matters only for a 64-bit desktop system. On a 32-bit or server system the
// edition alone already calls for another system.
std::optional<Remediation> OsRemediation(const CompatReport& r)
{
    // A version that could not be told is no system to replace.
    if (r.Os.Is64bit && !r.Os.IsServer && r.Os.Version == WindowsVersion::WIN_UNKNOWN)
        return std::nullopt;
    return Remediation::System;
}

// An unread size gives no remedy, since more memory may not be needed. Unlike USB and graphics,
// memory stays a part on a laptop too, so PartFor is not asked.
std::optional<Remediation> RamRemediation(const CompatReport& r)
{
    if (r.RamMb < 0)
        return std::nullopt;
    return Remediation::Part;
}

std::optional<Remediation> UsbRemediation(const CompatReport& r)
{
    switch (r.UsbResultSpecific) {
    case UsbSpecificResult::UNKNOWN:
        // UNKNOWN has two meanings: on a system where USB is not judged, another system is the
        // remedy; elsewhere the cause is not known and none is named.
        if (!IsUsbJudged(r.Os))
            return Remediation::System;
        return std::nullopt;
    case UsbSpecificResult::MIXED_PASS_FAIL:
        // A blocked controller switched off leaves a USB 3 one that passes.
        if (std::any_of(r.UsbControllerList.begin(), r.UsbControllerList.end(), [](const UsbController& c) {
                return c.Compatibility == UsbSpecificResult::PASS || c.Compatibility == UsbSpecificResult::UNKNOWN_USB3;
            }))
            return Remediation::Setting;
        return PartFor(r);
    case UsbSpecificResult::MINSPEC:
    case UsbSpecificResult::BLACKLIST:
    case UsbSpecificResult::NO_USB2_OR_3: return PartFor(r);
    default: return std::nullopt;
    }
}

std::optional<Remediation> CpuRemediation(const CompatReport& r)
{
    // Follows the same order as ExplainNothingJudged, so the remedy fits the reason shown. A query
    // service that did not start or a missing processor says nothing about the hardware, and no
    // remedy is given.
    if (!r.Os.IsVistaOrGreater)
        return Remediation::System;
    if (!r.ProbeReady || !r.MatchedCpu)
        return std::nullopt;
    return Remediation::NewPC;
}

std::optional<Remediation> GraphicsRemediation(const CompatReport& r)
{
    if (!r.Os.IsVistaOrGreater)
        return Remediation::System;
    const VideoCardInfo* v = r.MatchedVideoCard.get();
    if (!r.ProbeReady || !v)
        return std::nullopt;
    const bool onWhite = std::any_of(r.VideoCardEntries.begin(), r.VideoCardEntries.end(),
                                     [](const DatabaseEntryRef& e) { return e.List == DatabaseList::VideoCardWhite; });
    // The list comes before the hybrid and driver checks, because neither a setting nor a new
    // driver lifts an adapter to PASS when it is missing from the white list. An adapter on the
    // minimum list alone ends here as well.
    if (!onWhite)
        return PartFor(r);
    if (!v->PassHybridCheck) {
        // Beside another adapter, or without outputs of its own, the adapter is
        // wired behind the one that drives the display; alone, the vendor's
        // library that comes with its driver could not be asked.
        if (v->HybridGraphicsStatus == HybridGraphicsStatus::NoOutput || r.VideoCardList.size() > 1)
            return Remediation::Setting;
        return Remediation::Driver;
    }
    // A vendor without a minimum has no acceptable driver at all, so updating cannot help and the
    // adapter itself has to change. This is the same lookup that makes ExplainDriver name the
    // accepted vendors.
    if (!v->IsDriverCompatible)
        return FindVideoDriverMinimum(v->VendorId) ? std::optional<Remediation>(Remediation::Driver)
                                                   : std::optional<Remediation>(PartFor(r));
    return std::nullopt;
}

// ---- output -------------------------------------------------------------------

void Wrapped(std::string& out, const std::string& text, std::size_t indent, std::size_t width = 79)
{
    const std::string pad(indent, ' ');
    std::size_t column = 0;
    std::size_t i = 0;
    out += pad;
    column = indent;
    while (i < text.size()) {
        std::size_t end = text.find(' ', i);
        if (end == std::string::npos)
            end = text.size();
        const std::size_t len = end - i;
        // The test against the indent keeps the first word from being preceded by a blank or a
        // break, however long it is. Words are not split, so one longer than the width runs past
        // it. Continuation lines go two columns deeper, which lines them up with the text after "-
        // ".
        if (column > indent && column + 1 + len > width) {
            out += "\n" + pad + "  ";
            column = indent + 2;
        } else if (column > indent) {
            out += ' ';
            ++column;
        }
        out.append(text, i, len);
        column += len;
        i = end + 1;
    }
    out += '\n';
}

}  // namespace

// The index is the category: 0 system, 1 memory, 2 USB, 3 processor, 4 graphics. BuildAdvice reads
// the slots by the same numbers, so a change of order has to be made in both. An empty slot of a
// failing category means that no remedy can be named.
CategoryRemediations RemediationsOf(const CompatReport& r, const CompatibilityDatabase&)
{
    CategoryRemediations classes;
    if (r.OsResult != CompatResult::PASS)
        classes[0] = OsRemediation(r);
    if (r.RamResult != CompatResult::PASS)
        classes[1] = RamRemediation(r);
    if (r.UsbResult != CompatResult::PASS)
        classes[2] = UsbRemediation(r);
    if (r.CpuResult != CompatResult::PASS)
        classes[3] = CpuRemediation(r);
    if (r.VideoCardResult != CompatResult::PASS)
        classes[4] = GraphicsRemediation(r);
    return classes;
}

std::vector<AdviceBlock> BuildAdvice(const CompatReport& r, const CompatibilityDatabase& db)
{
    std::vector<AdviceBlock> advice;
    const CategoryRemediations classes = RemediationsOf(r, db);
    auto add = [&](const char* category, CompatResult result, const std::string& help,
                   std::optional<Remediation> remedy, AdviceBlock block) {
        if (result == CompatResult::PASS)
            return;
        block.Category = category;
        block.Result = result;
        block.HelpUrl = help;
        block.Remedy = remedy;
        advice.push_back(std::move(block));
    };
    // The result is tested here as well as inside the helper because arguments are built before
    // the call. Without this test OsAdvice would run for a passing system, and its text would
    // claim that the version does not pass.
    if (r.OsResult != CompatResult::PASS)
        add("Operating system", r.OsResult, r.OsHelpUrl, classes[0], OsAdvice(r));
    if (r.RamResult != CompatResult::PASS)
        add("Memory", r.RamResult, r.RamHelpUrl, classes[1], RamAdvice(r));
    if (r.UsbResult != CompatResult::PASS)
        add("USB", r.UsbResult, r.UsbHelpUrl, classes[2], UsbAdvice(r, db));
    if (r.CpuResult != CompatResult::PASS)
        add("Processor", r.CpuResult, r.CpuHelpUrl, classes[3], CpuAdvice(r, db));
    if (r.VideoCardResult != CompatResult::PASS)
        add("Graphics", r.VideoCardResult, r.VideoCardHelpUrl, classes[4], GraphicsAdvice(r, db));
    return advice;
}

std::string WriteAdviceText(const std::vector<AdviceBlock>& advice)
{
    std::string out = "\nAdvice\n";
    if (advice.empty())
        out += "  Every category passes; nothing to change.\n";
    for (const auto& b : advice) {
        out += "\n" + b.Category + ": " + CompatResultText(b.Result) + "\n";
        out += "  Why:\n";
        for (const auto& w : b.Why)
            Wrapped(out, "- " + w, 4);
        // Without a remedy the line is left out, whereas the JSON form keeps the key and writes
        // null.
        if (b.Remedy)
            out += "  Remediation: " + std::string(RemediationName(*b.Remedy)) + "\n";
        if (!b.WouldPass.empty())
            out += "  What would pass:\n";
        for (const auto& list : b.WouldPass) {
            Wrapped(out, list.Title + ":", 4);
            // Lists of short names (adapters) read better as one paragraph.
            const bool shortItems =
                list.Items.size() > 3 && std::all_of(list.Items.begin(), list.Items.end(),
                                                     [](const std::string& item) { return item.size() <= 40; });
            if (shortItems) {
                std::string joined;
                for (const auto& item : list.Items)
                    joined += (joined.empty() ? "" : ", ") + item;
                Wrapped(out, joined, 6);
                continue;
            }
            for (const auto& item : list.Items)
                Wrapped(out, "- " + item, 6);
        }
        if (!b.HelpUrl.empty())
            out += "  Help: " + b.HelpUrl + "\n";
    }
    return out;
}

std::string WriteAdviceJson(const std::vector<AdviceBlock>& advice, CompatResult overall)
{
    // The outermost object is neither opened nor closed in this function: keys are written at
    // once, so JsonDocumentWriter has to provide the object around them. Arrays and objects
    // started below must be ended here in matching order before Finish is called.
    JsonDocumentWriter doc;
    JsonDocumentWriter::Writer& w = doc.W();
    auto str = [&doc](const std::string& s) { doc.Text(s); };
    // Each result is written twice, as the enum's number and as its text, so renumbering
    // CompatResult changes the output for readers of the number.
    w.Key("OverallResult");
    w.Int(static_cast<int32_t>(overall));
    w.Key("OverallResult_str");
    str(CompatResultText(overall));
    w.Key("Advice");
    w.StartArray();
    for (const auto& b : advice) {
        w.StartObject();
        w.Key("Category");
        str(b.Category);
        w.Key("Result");
        w.Int(static_cast<int32_t>(b.Result));
        w.Key("Result_str");
        str(CompatResultText(b.Result));
        w.Key("Why");
        w.StartArray();
        for (const auto& s : b.Why)
            str(s);
        w.EndArray();
        w.Key("WouldPass");
        w.StartArray();
        for (const auto& list : b.WouldPass) {
            w.StartObject();
            w.Key("Title");
            str(list.Title);
            w.Key("Items");
            w.StartArray();
            for (const auto& s : list.Items)
                str(s);
            w.EndArray();
            w.EndObject();
        }
        w.EndArray();
        w.Key("HelpUrl");
        str(b.HelpUrl);
        // The key is present in each block, so a reader can tell "no remedy known" from an absent
        // field.
        w.Key("Remediation");
        if (b.Remedy)
            str(RemediationName(*b.Remedy));
        else
            w.Null();
        w.EndObject();
    }
    w.EndArray();
    return doc.Finish();
}

}  // namespace Reports
}  // namespace HVX
