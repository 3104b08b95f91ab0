#pragma once

#include <QString>
#include <QWidget>

#include "machine/CompatReport.h"

class QLabel;
class QMouseEvent;
class QPushButton;

// One collapsible row of the results list: verdict icon, category title, a detail
// text that opens on click, and an expand button. The style sheet picks the icon
// and the button image from the "result" and "expanded" properties, so every
// change of either re-polishes the children.
class ResultBox : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString result READ GetResultName)
    Q_PROPERTY(bool expanded READ IsExpanded)

public:
    explicit ResultBox(QWidget* parent = nullptr);

    void SetTitle(const QString& title);
    // Collapses the row and clears its detail text. A value outside PASS..UNKNOWN
    // is kept and shown without an icon.
    void SetResult(HVX::Compat::CompatResult result);
    void SetResult(int result);
    void SetDetailText(const QString& richText);
    // A short plain line under the detail text: what it would take to pass.
    // Empty hides it; SetResult clears it.
    void SetRemediationText(const QString& text);

    QString GetDetailText() const { return detailText; }
    QString GetRemediationText() const { return remediationText; }
    // The stored verdict as its integer value (values outside 0-3 included).
    int GetResult() const { return result; }
    QString GetTitle() const;
    bool IsExpanded() const { return expanded; }
    // "pass", "minspec", "fail", "unknown", or empty for a value outside 0-3.
    QString GetResultName() const;

    // Results order: worst verdict first, then by title in UTF-16 code unit order.
    bool LessThan(const ResultBox& other) const;

public slots:
    void ToggleExpand();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void Repolish();
    // Screen readers hear the row as "category: verdict", with the detail text as its description.
    void UpdateAccessibleText();

    bool expanded = false;
    QWidget* textContainer = nullptr;
    int result = static_cast<int>(HVX::Compat::CompatResult::UNKNOWN);
    QLabel* icon = nullptr;
    QLabel* title = nullptr;
    QLabel* detailLabel = nullptr;
    QLabel* remediationLabel = nullptr;
    QWidget* buttonColumn = nullptr;
    QPushButton* expandButton = nullptr;
    QString detailText;
    QString remediationText;
};
