/*
 * Builds one result row and keeps its look, its visible texts and its spoken texts in line with
 * the stored verdict and the expanded flag. Callers set the verdict first and the texts after it,
 * since SetResult collapses the row and empties both texts. Changes to the verdict or the flag go
 * through Repolish so that the style sheet sees them, and changes to the title, verdict or texts
 * go through UpdateAccessibleText. A click on the icon, the title or the button ends in
 * ToggleExpand.
 */
#include "ui/ResultBox.h"

#include "ui/KeyboardAccess.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyle>

namespace {

using HVX::Compat::CompatResult;

// Gives the place in the results order, which differs from the order of the enum's meaning for
// UNKNOWN: it comes right after FAIL and before MINSPEC. A value outside the enum gets -1 and so
// sorts ahead of even the failures.
int SortRank(int result)
{
    switch (static_cast<CompatResult>(result)) {
    case CompatResult::FAIL: return 0;
    case CompatResult::UNKNOWN: return 1;
    case CompatResult::MINSPEC: return 2;
    case CompatResult::PASS: return 3;
    }
    return -1;
}

// An empty string for a value outside the enum makes UpdateAccessibleText use the title alone.
QString SpokenVerdict(int result)
{
    const char* context = HVX::kAccessibilityContext;
    switch (static_cast<CompatResult>(result)) {
    case CompatResult::PASS: return QCoreApplication::translate(context, "Pass");
    case CompatResult::MINSPEC: return QCoreApplication::translate(context, "Meets the minimum");
    case CompatResult::FAIL: return QCoreApplication::translate(context, "Fail");
    case CompatResult::UNKNOWN: return QCoreApplication::translate(context, "Unknown");
    }
    return QString();
}

}  // namespace

// Lays the row out from left to right as icon, texts and button, each in a container of its own
// aligned to the top, so the icon and button stay beside the title when the texts open below it.
// The row starts collapsed.
ResultBox::ResultBox(QWidget* parent) : QWidget(parent)
{
    textContainer = new QWidget(this);
    textContainer->setObjectName(QStringLiteral("ResultTextContainer"));
    textContainer->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

    auto* iconColumn = new QWidget(this);
    icon = new QLabel(iconColumn);
    icon->setObjectName(QStringLiteral("ResultIcon"));
    // Exactly the image's size: an empty label's own size hint follows the platform's
    // font metrics, and under Windows it made the label taller, the icon drawn below the line.
    icon->setFixedSize(24, 24);
    icon->setCursor(Qt::PointingHandCursor);

    title = new QLabel(textContainer);
    title->setObjectName(QStringLiteral("ResultTitle"));
    title->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    title->setCursor(Qt::PointingHandCursor);

    detailLabel = new QLabel(textContainer);
    // KeyboardAccess finds the detail label and the expand button by their object names, so
    // renaming either takes the row out of the tab order.
    detailLabel->setObjectName(QStringLiteral("ResultDescription"));
    detailLabel->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    detailLabel->setMargin(0);
    detailLabel->setIndent(0);
    detailLabel->setTextFormat(Qt::RichText);
    detailLabel->setWordWrap(true);
    // With word wrap on, a label may shrink to a narrow column; this minimum keeps the lines at a
    // readable width.
    detailLabel->setMinimumWidth(328);
    detailLabel->setOpenExternalLinks(true);

    remediationLabel = new QLabel(textContainer);
    remediationLabel->setObjectName(QStringLiteral("ResultRemediation"));
    remediationLabel->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    remediationLabel->setMargin(0);
    remediationLabel->setIndent(0);
    // Machine-independent words from the catalogues, never markup.
    remediationLabel->setTextFormat(Qt::PlainText);
    remediationLabel->setWordWrap(true);
    remediationLabel->setMinimumWidth(328);

    buttonColumn = new QWidget(this);
    expandButton = new QPushButton(buttonColumn);
    expandButton->setObjectName(QStringLiteral("ExpandResultsButton"));
    expandButton->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    expandButton->setMinimumSize(24, 24);
    expandButton->setCursor(Qt::PointingHandCursor);

    auto* mainLayout = new QHBoxLayout(this);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    mainLayout->setAlignment(Qt::AlignTop);

    // The fixed widths add up to where the text begins: 32 of margin, 24 of icon and 32 of gap put
    // it at x = 88.
    mainLayout->addItem(new QSpacerItem(32, 1, QSizePolicy::Fixed, QSizePolicy::Fixed));

    auto* iconLayout = new QVBoxLayout(iconColumn);
    iconLayout->setContentsMargins(0, 0, 0, 0);
    iconLayout->setSpacing(0);
    // Pushes the icon down by 23, the same offset the button column uses, so the two line up; the
    // text column starts at 26.
    iconLayout->addItem(new QSpacerItem(1, 23, QSizePolicy::Fixed, QSizePolicy::Fixed));
    iconLayout->addWidget(icon, 0, Qt::AlignTop);
    mainLayout->addWidget(iconColumn, 0, Qt::AlignTop);

    mainLayout->addItem(new QSpacerItem(32, 1, QSizePolicy::Fixed, QSizePolicy::Fixed));

    auto* textLayout = new QVBoxLayout(textContainer);
    textLayout->setContentsMargins(0, 0, 0, 0);
    textLayout->setSpacing(0);
    textLayout->setAlignment(Qt::AlignLeft);
    textLayout->addItem(new QSpacerItem(1, 26, QSizePolicy::Fixed, QSizePolicy::Fixed));
    textLayout->addWidget(title, 1);
    textLayout->addWidget(detailLabel, 1);
    textLayout->addWidget(remediationLabel, 1);
    mainLayout->addWidget(textContainer, 0, Qt::AlignTop);

    // Takes up the spare width, which keeps the button at the right edge however short the texts
    // are.
    mainLayout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Expanding));

    auto* buttonLayout = new QVBoxLayout(buttonColumn);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    buttonLayout->setSpacing(0);
    buttonLayout->addItem(new QSpacerItem(1, 23, QSizePolicy::Fixed, QSizePolicy::Fixed));
    buttonLayout->addWidget(expandButton, 0);
    mainLayout->addWidget(buttonColumn, 0, Qt::AlignTop);

    mainLayout->addItem(new QSpacerItem(32, 0, QSizePolicy::Fixed, QSizePolicy::Expanding));

    // QAbstractButton::click() emits released too, so the Enter key handled by the keyboard filter
    // toggles the row just as the mouse does.
    connect(expandButton, &QPushButton::released, this, &ResultBox::ToggleExpand);

    expanded = false;
    detailLabel->hide();
    remediationLabel->hide();
    UpdateAccessibleText();
}

void ResultBox::SetTitle(const QString& text)
{
    title->setText(text);
    UpdateAccessibleText();
}

QString ResultBox::GetTitle() const
{
    return title->text();
}

void ResultBox::SetResult(CompatResult newResult)
{
    SetResult(static_cast<int>(newResult));
}

// The value is stored unchecked; SortRank, SpokenVerdict and GetResultName each handle one outside
// the enum. Set the detail and remediation texts after this call, because it clears them.
void ResultBox::SetResult(int newResult)
{
    result = newResult;
    if (expanded)
        ToggleExpand();
    SetDetailText(QString());
    SetRemediationText(QString());
    // Needed even though ToggleExpand repolishes, since that runs only if the row was open.
    Repolish();
    UpdateAccessibleText();
}

// Leaves the visibility alone: on a collapsed row the new text shows at the next ToggleExpand.
void ResultBox::SetDetailText(const QString& richText)
{
    detailText = richText;
    detailLabel->setText(detailText);
    UpdateAccessibleText();
}

void ResultBox::SetRemediationText(const QString& text)
{
    remediationText = text;
    remediationLabel->setText(remediationText);
    // The same condition as in ToggleExpand: new text must not appear on a collapsed row, and an
    // empty line must not take up space in an open one.
    remediationLabel->setVisible(expanded && !remediationText.isEmpty());
    UpdateAccessibleText();
}

// These words are the values of the "result" property that style sheet selectors compare with, so
// they are not translated.
QString ResultBox::GetResultName() const
{
    switch (static_cast<CompatResult>(result)) {
    case CompatResult::PASS: return QStringLiteral("pass");
    case CompatResult::MINSPEC: return QStringLiteral("minspec");
    case CompatResult::FAIL: return QStringLiteral("fail");
    case CompatResult::UNKNOWN: return QStringLiteral("unknown");
    }
    return QString();
}

// A failed "USB" comes before a passed "Graphics" because 0 < 3; the titles decide only between
// equal ranks. Two rows with the same rank and title are not less than each other, as sorting
// requires.
bool ResultBox::LessThan(const ResultBox& other) const
{
    const int rank = SortRank(result);
    const int otherRank = SortRank(other.result);
    if (rank != otherRank)
        return rank < otherRank;
    // QString's operator< compares UTF-16 code units, without locale or case folding.
    return title->text() < other.title->text();
}

void ResultBox::ToggleExpand()
{
    // The flag flips before Repolish, which makes the style sheet read the "expanded" property
    // again.
    expanded = !expanded;
    detailLabel->setText(detailText);
    detailLabel->setVisible(expanded);
    remediationLabel->setVisible(expanded && !remediationText.isEmpty());
    Repolish();
}

void ResultBox::mousePressEvent(QMouseEvent*)
{
    // The expand button takes its own clicks; the detail text must stay selectable
    // and clickable for its links, so only the icon and the title toggle.
    if (title->underMouse() || icon->underMouse())
        ToggleExpand();
}

void ResultBox::Repolish()
{
    // Property selectors in the style sheet are only re-evaluated on polish.
    for (QWidget* w :
         {static_cast<QWidget*>(icon), static_cast<QWidget*>(title), static_cast<QWidget*>(detailLabel),
          static_cast<QWidget*>(remediationLabel), static_cast<QWidget*>(expandButton), buttonColumn, textContainer}) {
        w->style()->unpolish(w);
        w->style()->polish(w);
        w->update();
    }
}

// A row titled "Memory" with a failed verdict is named "Memory: Fail". The description is the
// detail text without markup, followed by the remediation after a space, or by the remediation
// alone when there is no detail.
void ResultBox::UpdateAccessibleText()
{
    const QString verdict = SpokenVerdict(result);
    const QString name =
        verdict.isEmpty()
            ? title->text()
            : QCoreApplication::translate(HVX::kAccessibilityContext, "%1: %2").arg(title->text(), verdict);
    QString description = HVX::PlainText(detailText);
    if (!remediationText.isEmpty())
        description += (description.isEmpty() ? QString() : QStringLiteral(" ")) + remediationText;
    // The expand button is what the keyboard focuses, so it carries the row's words too.
    for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(expandButton)}) {
        // Setting a name or description notifies assistive technology, so unchanged texts are not
        // set again.
        if (w->accessibleName() != name)
            w->setAccessibleName(name);
        if (w->accessibleDescription() != description)
            w->setAccessibleDescription(description);
    }
}
