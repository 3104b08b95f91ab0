/*
 * Gives every graphics adapter a verdict and picks the one that stands for the computer.
 * CheckVideoCards takes the adapters from mock_ or probe_, matches each against the database's
 * minimum and white lists, then lowers the verdict for an unsuitable driver or a hybrid graphics
 * query that does not succeed. IsPreferredVideoCard then decides whether the adapter replaces the
 * one kept so far, so an adapter's verdict must be final before that call.
 */
#include "compat/CompatChecker.h"
#include "compat/HelpLinks.h"
#include "compat/Rules.h"
#include "machine/TextConvert.h"
#include <utility>

namespace HVX {
namespace Compat {

namespace {

constexpr int32_t kVendorNvidia = 0x10DE;
constexpr int32_t kVendorAmd = 0x1002;

// Lower is better; FAIL ranks below UNKNOWN here, unlike the verdict order.
int RankOf(CompatResult r)
{
    switch (r) {
    case CompatResult::PASS: return 0;
    case CompatResult::MINSPEC: return 1;
    case CompatResult::UNKNOWN: return 2;
    default: return 3;
    }
}

bool StartsWithIntel(const std::wstring& name)
{
    // With position 0, rfind can match only at the start, so "intel" later in a name does not
    // count.
    return ToLowerAscii(name).rfind(L"intel", 0) == 0;
}

}  // namespace

bool VideoCardEntryMatches(const VideoCardInfo& e, const VideoCardInfo& v)
{
    // In a database entry, SubsysRevId 255 stands for any revision and VRamMb 0 for no memory
    // requirement. Otherwise VRamMb is a minimum: an entry with 2048 matches a card with 4096 but
    // not one with 1024.
    return e.VendorId == v.VendorId && e.ProductId == v.ProductId &&
           (e.SubsysRevId == 255 || e.SubsysRevId == v.SubsysRevId) && (e.VRamMb == 0 || e.VRamMb <= v.VRamMb);
}

const std::vector<VideoDriverMinimum>& VideoDriverMinimums()
{
    // Built once and kept until the program ends, so the pointers FindVideoDriverMinimum returns
    // into it stay valid.
    static const std::vector<VideoDriverMinimum> table = {
        {kVendorNvidia, "NVIDIA", VersionQuad{10, 18, 13, 6191}, L"10.18.13.6447"},
        {kVendorAmd, "AMD", VersionQuad{16, 150, 0, 0}, L""},
    };
    return table;
}

const VideoDriverMinimum* FindVideoDriverMinimum(int32_t vendorId)
{
    for (const auto& entry : VideoDriverMinimums()) {
        if (entry.VendorId == vendorId)
            return &entry;
    }
    return nullptr;
}

bool IsVideoDriverCompatible(int32_t vendorId, int32_t /*productId*/, const std::wstring& driverVersion)
{
    // Parsed for every vendor so a malformed text is always reported.
    const VersionQuad version = VersionQuad::ParseDriverVersion(driverVersion);

    const VideoDriverMinimum* entry = FindVideoDriverMinimum(vendorId);
    // A vendor without a table entry has no compatible driver, so CheckVideoCards gives its listed
    // cards UNKNOWN at best.
    if (!entry)
        return false;
    if (version.IsOlderThan(entry->Minimum))
        return false;
    // One exact version text is refused although it is above the minimum: for NVIDIA,
    // 10.18.13.6447 fails while the minimum 10.18.13.6191 itself passes.
    if (driverVersion == entry->Rejected)
        return false;
    return true;
}

bool IsPreferredVideoCard(const VideoCardInfo* kept, const VideoCardInfo& candidate)
{
    if (!kept)
        return true;
    // A discrete adapter beats the integrated Intel one whatever its verdict.
    if (StartsWithIntel(kept->Name) && !StartsWithIntel(candidate.Name))
        return true;
    return RankOf(candidate.Compatibility) < RankOf(kept->Compatibility);
}

void CompatChecker::CheckVideoCards()
{
    // This stands when there are no adapters at all, and the help link for a failure follows from
    // it below.
    report_.VideoCardResult = CompatResult::FAIL;
    if (!report_.Os.IsVistaOrGreater) {
        report_.VideoCardResult = CompatResult::UNKNOWN;
        report_.VideoCardHelpUrl = HelpLink(HelpCode::VideoOsTooOld);
        return;
    }

    report_.VideoCardList = mock_ ? mock_->VideoCardList : probe_->GraphicsAdapters();

    for (auto& v : report_.VideoCardList) {
        v.Compatibility = CompatResult::FAIL;
        // Every entry is scanned, the minimum list first: the last match names the adapter.
        std::vector<DatabaseEntryRef> entries;
        for (const auto& [list, verdict] : {std::pair{DatabaseList::VideoCardMinSpec, CompatResult::MINSPEC},
                                            std::pair{DatabaseList::VideoCardWhite, CompatResult::PASS}}) {
            const std::vector<VideoCardInfo>& requirements = VideoCardList(*db_, list);
            for (std::size_t i = 0; i < requirements.size(); ++i) {
                if (VideoCardEntryMatches(requirements[i], v)) {
                    v.Compatibility = verdict;
                    v.WhitelistName = requirements[i].Name;
                    entries.push_back({list, i});
                }
            }
        }

        v.IsDriverCompatible = IsVideoDriverCompatible(v.VendorId, v.ProductId, v.DriverVersion);
        // Only a good verdict drops to UNKNOWN. A card on neither list stays FAIL, since UNKNOWN
        // would rank it higher in IsPreferredVideoCard.
        if (!v.IsDriverCompatible &&
            (v.Compatibility == CompatResult::PASS || v.Compatibility == CompatResult::MINSPEC))
            v.Compatibility = CompatResult::UNKNOWN;

        const HybridGraphicsStatus status = probe_->QueryHybridGraphics(v.VendorId, v.LUID);
        v.HybridGraphicsStatus = status;
        v.PassHybridCheck = status == HybridGraphicsStatus::Success;
        if (!v.PassHybridCheck)
            v.Compatibility = CompatResult::FAIL;

        if (IsPreferredVideoCard(report_.MatchedVideoCard.get(), v)) {
            report_.VideoCardResult = v.Compatibility;
            report_.MatchedVideoCard = std::make_shared<const VideoCardInfo>(v);
            // Moved only along with the matched card, so the entries in the report belong to that
            // card and not to a later adapter that lost.
            report_.VideoCardEntries = std::move(entries);
        }
    }

    if (report_.VideoCardResult == CompatResult::FAIL)
        report_.VideoCardHelpUrl = HelpLink(HelpCode::VideoFail);
    else if (report_.VideoCardResult == CompatResult::UNKNOWN && report_.MatchedVideoCard &&
             !report_.MatchedVideoCard->IsDriverCompatible)
        report_.VideoCardHelpUrl = HelpLink(HelpCode::VideoDriver);
}

}  // namespace Compat
}  // namespace HVX
