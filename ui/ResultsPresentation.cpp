/*
 * Turns a finished compatibility report into the texts, verdicts and icon path of the results
 * page, without touching a widget. Compute is the entry point: it copies the verdicts, derives the
 * two flags, picks the overall summary, writes a detail text per category and finally adds the
 * remediation lines. The name helpers return text already escaped for rich text, so their results
 * go into the translated templates as they are.
 */
#include "ui/ResultsPresentation.h"

#include "machine/CompatReport.h"

#include <cmath>
#include <iterator>
#include <tuple>

using HVX::Compat::CompatReport;
using HVX::Compat::CompatResult;
using HVX::Compat::OsSpecificResult;
using HVX::Compat::UsbSpecificResult;
using HVX::Reports::Remediation;

namespace {
QString Wide(const std::wstring& text)
{
    return QString::fromStdWString(text);
}
// The length is passed along, so the conversion does not depend on a terminating zero.
QString Narrow(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// Machine texts reach rich-text labels and the saved page: escape them so a
// name like "<b>" shows as typed and cannot inject markup.
QString Escaped(const QString& text)
{
    return text.trimmed().toHtmlEscaped();
}

bool PassOrMinspec(CompatResult r)
{
    return r == CompatResult::PASS || r == CompatResult::MINSPEC;
}
}  // namespace

// Only the first processor in the list is named; an empty list gives an empty name.
QString ResultsPresentation::ProcessorName(const CompatReport& report)
{
    return report.CpuList.empty() ? QString() : Escaped(Wide(report.CpuList.front().Name));
}

// Prefers the matched card, and for it the whitelist name over the detected one. Without a match
// the first card found is named, and with no cards at all the name is empty.
QString ResultsPresentation::GraphicsName(const CompatReport& report)
{
    QString name;
    if (report.MatchedVideoCard)
        name = report.MatchedVideoCard->WhitelistName.empty() ? Wide(report.MatchedVideoCard->Name)
                                                              : Wide(report.MatchedVideoCard->WhitelistName);
    else if (!report.VideoCardList.empty())
        name = Wide(report.VideoCardList.front().Name);
    return Escaped(name);
}

QString ResultsPresentation::OsName(const CompatReport& report)
{
    return Escaped(Wide(report.Os.Name));
}

// Returns markup, so the result must not be escaped again; each controller name is escaped on its
// own here. It is empty when no controller is blacklisted, and the template around it has to
// supply the list element.
QString ResultsPresentation::IncompatibleUsbList(const CompatReport& report)
{
    QString list;
    for (const auto& controller : report.UsbControllerList) {
        if (controller.Compatibility == UsbSpecificResult::BLACKLIST)
            list += QStringLiteral("<li>") + Wide(controller.Name).toHtmlEscaped() + QStringLiteral("</li>\n");
    }
    return list;
}

int ResultsPresentation::MemorySizeGb(int ramMb)
{
    // Single precision, rounded half away from zero: past 16 TB it differs from double, and
    // the page must show such a machine the figure earlier releases showed it.
    const float gb = static_cast<float>(ramMb) * 0.0009765625f;
    return static_cast<int>(std::lround(gb));
}

// Not the same as a failed overall result. For the system and USB the specific results decide: a
// Windows that only needs its service pack or the 8.1 upgrade does not count, nor does a mix of
// good and bad USB controllers.
bool ResultsPresentation::IsBelowSpecification(const CompatReport& r)
{
    const auto failOrUnknown = [](CompatResult v) { return v == CompatResult::FAIL || v == CompatResult::UNKNOWN; };
    return failOrUnknown(r.CpuResult) || failOrUnknown(r.VideoCardResult) || failOrUnknown(r.RamResult) ||
           r.OsResultSpecific == OsSpecificResult::FAIL_OTHER || r.UsbResultSpecific == UsbSpecificResult::BLACKLIST ||
           r.UsbResultSpecific == UsbSpecificResult::NO_USB2_OR_3;
}

// True only if the graphics driver is the one thing in the way: the card is matched, its verdict
// is UNKNOWN and every other category passes or meets the minimum. With a failed memory check it
// is false, however old the driver.
bool ResultsPresentation::NeedsDriverUpdate(const CompatReport& r)
{
    return r.MatchedVideoCard && !r.MatchedVideoCard->IsDriverCompatible &&
           r.VideoCardResult == CompatResult::UNKNOWN && PassOrMinspec(r.UsbResult) && PassOrMinspec(r.CpuResult) &&
           PassOrMinspec(r.RamResult) && PassOrMinspec(r.OsResult);
}

// The category is an index in the order of CategoryRemediations, the same order as the rows table
// in Compute, and it matters only for Part. A remediation outside the enum gives an empty text,
// which ResultBox hides.
QString ResultsPresentation::RemediationText(std::size_t category, Remediation remediation)
{
    switch (remediation) {
    case Remediation::Driver: return tr("Remediation Driver");
    case Remediation::Setting: return tr("Remediation Setting");
    case Remediation::Part:
        // Only memory, USB and graphics have parts that can be added; a
        // processor is a new PC.
        switch (category) {
        case 1: return tr("Remediation Memory");
        case 2: return tr("Remediation USB Card");
        default: return tr("Remediation Graphics Card");
        }
    case Remediation::System: return tr("Remediation System");
    case Remediation::NewPC: return tr("Remediation New PC");
    }
    return QString();
}

// Entries in the remediation array may be unset. A category whose verdict matches no case keeps
// the detail text that ResultsPageContent starts with.
ResultsPageContent ResultsPresentation::Compute(const CompatReport& r,
                                                const HVX::Reports::CategoryRemediations& remediation)
{
    ResultsPageContent page;
    page.processor.result = r.CpuResult;
    page.memory.result = r.RamResult;
    page.graphicsCard.result = r.VideoCardResult;
    page.operatingSystem.result = r.OsResult;
    page.usb.result = r.UsbResult;
    page.belowSpecification = IsBelowSpecification(r);
    page.driverUpdate = NeedsDriverUpdate(r);

    page.hasOverall = true;
    switch (r.OverallResult) {
    case CompatResult::PASS:
        // The strings passed to tr are keys into the translation catalogues; without a
        // translation, tr returns the key itself.
        page.summary = tr("Result Summary Pass");
        page.description = tr("Result Description Pass");
        page.iconPath = QStringLiteral(":/CompatWindow/Resources/result-pass-symbol.png");
        break;
    case CompatResult::MINSPEC:
        page.summary = tr("Result Summary Pass Minspec");
        page.description = tr("Result Description Pass Minspec");
        page.iconPath = QStringLiteral(":/CompatWindow/Resources/result-pass-minspec-symbol.png");
        break;
    case CompatResult::FAIL:
        page.summary = tr("Result Summary Fail");
        page.description = tr("Result Description Fail").arg(tr("Find out more link"));
        page.iconPath = QStringLiteral(":/CompatWindow/Resources/result-fail-symbol.png");
        break;
    case CompatResult::UNKNOWN:
        // Uses the flag computed above, so the driver wording replaces the general one only when
        // nothing but the driver is in doubt.
        if (page.driverUpdate) {
            page.summary = tr("Result Summary Driver Update");
            page.description = tr("Result Description Driver Update").arg(tr("Find out more link"));
        } else {
            page.summary = tr("Result Summary Unknown");
            page.description = tr("Result Description Unknown").arg(tr("Find out more link"));
        }
        page.iconPath = QStringLiteral(":/CompatWindow/Resources/result-unknown-symbol.png");
        break;
    // A value outside the enum clears hasOverall and sets no summary, description or icon; the
    // rows below are still filled.
    default: page.hasOverall = false; break;
    }

    // Two-argument texts are filled in one pass (QString::arg with two values),
    // so a link or name holding "%2" is never substituted a second time.
    const QString processorName = ProcessorName(r);
    const QString cpuHelp = Narrow(r.CpuHelpUrl);
    switch (r.CpuResult) {
    case CompatResult::PASS: page.processor.detailText = tr("Processor Pass").arg(processorName); break;
    case CompatResult::MINSPEC: page.processor.detailText = tr("Processor Pass Minspec").arg(processorName); break;
    // The failure texts take the help link as %1 and the name as %2, whereas the pass texts have
    // the name as %1. Translations must keep to this numbering.
    case CompatResult::FAIL: page.processor.detailText = tr("Processor Fail").arg(cpuHelp, processorName); break;
    case CompatResult::UNKNOWN: page.processor.detailText = tr("Processor Unknown").arg(cpuHelp); break;
    }

    const int memoryGb = MemorySizeGb(r.RamMb);
    const QString ramHelp = Narrow(r.RamHelpUrl);
    switch (r.RamResult) {
    case CompatResult::PASS: page.memory.detailText = tr("RAM Pass").arg(memoryGb); break;
    case CompatResult::MINSPEC: page.memory.detailText = tr("RAM Pass Minspec").arg(memoryGb); break;
    // The arg overload with several values accepts only strings, hence the explicit conversion of
    // the number.
    case CompatResult::FAIL: page.memory.detailText = tr("RAM Fail").arg(ramHelp, QString::number(memoryGb)); break;
    case CompatResult::UNKNOWN: page.memory.detailText = tr("RAM Unknown").arg(ramHelp); break;
    }

    const QString graphicsName = GraphicsName(r);
    const QString videoHelp = Narrow(r.VideoCardHelpUrl);
    switch (r.VideoCardResult) {
    case CompatResult::PASS: page.graphicsCard.detailText = tr("Video Card Pass").arg(graphicsName); break;
    case CompatResult::MINSPEC: page.graphicsCard.detailText = tr("Video Card Pass Minspec").arg(graphicsName); break;
    case CompatResult::FAIL: page.graphicsCard.detailText = tr("Video Card Fail").arg(videoHelp, graphicsName); break;
    case CompatResult::UNKNOWN:
        // Looks at the card alone, unlike NeedsDriverUpdate, so this row can blame the driver
        // while the summary says something else because another category failed. Here the name is
        // %1 and the link %2, the reverse of the failure text.
        if (r.MatchedVideoCard && !r.MatchedVideoCard->IsDriverCompatible)
            page.graphicsCard.detailText = tr("Video Card Bad Drivers").arg(graphicsName, videoHelp);
        else
            page.graphicsCard.detailText = tr("Video Card Unknown").arg(videoHelp);
        break;
    }

    const QString osHelp = Narrow(r.OsHelpUrl);
    // Chosen by the specific result, since OsResult cannot tell which upgrade is needed.
    switch (r.OsResultSpecific) {
    case OsSpecificResult::PASS: page.operatingSystem.detailText = tr("OS Pass").arg(OsName(r)); break;
    case OsSpecificResult::WIN7_INSTALL_SP1:
        page.operatingSystem.detailText = tr("OS Win7 Upgrade to SP1").arg(osHelp);
        break;
    case OsSpecificResult::WIN8_INSTALL_8_1:
        page.operatingSystem.detailText = tr("OS Win8 Upgrade to 8.1").arg(osHelp);
        break;
    case OsSpecificResult::FAIL_OTHER: page.operatingSystem.detailText = tr("OS Fail").arg(osHelp, OsName(r)); break;
    }

    const QString usbHelp = Narrow(r.UsbHelpUrl);
    switch (r.UsbResultSpecific) {
    case UsbSpecificResult::PASS:
    // An unknown USB 3 controller gets the same text as a pass.
    case UsbSpecificResult::UNKNOWN_USB3: page.usb.detailText = tr("USB Pass"); break;
    case UsbSpecificResult::MINSPEC: page.usb.detailText = tr("USB Pass Minspec"); break;
    case UsbSpecificResult::MIXED_PASS_FAIL:
        page.usb.detailText = tr("USB Mixed Pass/Fail").arg(usbHelp, IncompatibleUsbList(r));
        break;
    case UsbSpecificResult::BLACKLIST:
        page.usb.detailText = tr("USB Blacklisted").arg(usbHelp, IncompatibleUsbList(r));
        break;
    case UsbSpecificResult::NO_USB2_OR_3: page.usb.detailText = tr("USB No USB3").arg(usbHelp); break;
    case UsbSpecificResult::UNKNOWN: page.usb.detailText = tr("USB Could Not Test").arg(usbHelp); break;
    }

    // In the order of CategoryRemediations.
    ResultsPageContent::Row* const rows[] = {&page.operatingSystem, &page.memory, &page.usb, &page.processor,
                                             &page.graphicsCard};
    // Stops the build if the number of categories changes. It cannot notice a changed order, which
    // must be kept in step by hand, here and in RemediationText.
    static_assert(std::size(rows) == std::tuple_size_v<HVX::Reports::CategoryRemediations>);
    for (std::size_t i = 0; i < remediation.size(); ++i) {
        // A row that merely meets the minimum still gets its advice; only a full pass drops it.
        // For i = 1 with failed memory and Part, the memory row gets the "Remediation Memory"
        // text.
        if (remediation[i] && rows[i]->result != CompatResult::PASS)
            rows[i]->remediationText = RemediationText(i, *remediation[i]);
    }
    return page;
}
