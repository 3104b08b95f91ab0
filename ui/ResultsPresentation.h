#pragma once

#include <QCoreApplication>
#include <QString>

#include "machine/CompatReport.h"
#include "reports/Remediation.h"

// What the results page shows for one report: the overall texts and icon, the
// call to action and the detail text of each row. Computed apart from the
// widgets so the saved page and the window read the same texts.
struct ResultsPageContent {
    struct Row {
        HVX::Compat::CompatResult result = HVX::Compat::CompatResult::UNKNOWN;
        QString detailText;       // rich text; empty when the verdict has no text
        QString remediationText;  // plain text: what it would take; empty for PASS or no class
    };

    bool hasOverall = false;  // false for an overall verdict outside 0..3: the page keeps its texts
    QString summary;
    QString description;
    QString iconPath;
    bool belowSpecification = false;
    bool driverUpdate = false;
    Row processor;
    Row memory;
    Row graphicsCard;
    Row operatingSystem;
    Row usb;
};

class ResultsPresentation {
    Q_DECLARE_TR_FUNCTIONS(CompatWindow)

public:
    // `remediation` as reports/Remediation.h RemediationsOf gives it for the report.
    static ResultsPageContent Compute(const HVX::Compat::CompatReport& report,
                                      const HVX::Reports::CategoryRemediations& remediation = {});

    // Derived values. Names come from the machine or a mock file and are
    // returned HTML-escaped, ready for rich text.
    static QString ProcessorName(const HVX::Compat::CompatReport& report);
    static QString GraphicsName(const HVX::Compat::CompatReport& report);
    static QString OsName(const HVX::Compat::CompatReport& report);
    static QString IncompatibleUsbList(const HVX::Compat::CompatReport& report);
    static int MemorySizeGb(int ramMb);
    static bool IsBelowSpecification(const HVX::Compat::CompatReport& report);
    static bool NeedsDriverUpdate(const HVX::Compat::CompatReport& report);
    // The class in plain words; `category` (in the order of CategoryRemediations)
    // says which component the new-part class names.
    static QString RemediationText(std::size_t category, HVX::Reports::Remediation remediation);
};
