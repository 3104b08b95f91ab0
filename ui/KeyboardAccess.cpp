/*
 * Wires the finished form for keyboard and screen reader use. InstallKeyboardAccess names the
 * controls, puts one shared KeyActivation filter on buttons, activatable labels and link labels,
 * and sets the tab order. It then follows the page stack: each page change moves the focus to that
 * page's first control, and showing the results also rebuilds the tab order and the spoken
 * descriptions. The form must outlive those signals, because the page handler keeps a pointer to
 * it.
 */
#include "ui/KeyboardAccess.h"

#include "ui_CompatWindow.h"

#include "ui/ResultBox.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextDocumentFragment>

namespace HVX {
namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate(kAccessibilityContext, text);
}

// Key_Return is the main key and Key_Enter the one on the keypad; Qt reports them as different
// keys.
bool IsActivationKey(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
}

// One filter for every focusable control. Qt presses a button on Space only, and
// a label link on Enter only; this gives each of them both.
class KeyActivation : public QObject {
public:
    KeyActivation(QObject* parent, const QList<ActivatableLabel>& activatable) : QObject(parent), labels(activatable) {}

    // Returning true swallows the key, false lets the control handle it itself. The activatable
    // labels are tried first, then buttons, then other labels, so a label with an action of its
    // own never gets the link treatment.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // The keypad's Enter arrives with KeypadModifier set, so that bit is masked out; with
        // Ctrl, Shift or Alt held the key is left alone.
        if (!IsActivationKey(key) || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        for (const ActivatableLabel& entry : labels) {
            if (entry.label == watched) {
                // A held key runs the action once: its repeats are swallowed without effect.
                if (!key->isAutoRepeat())
                    entry.action();
                return true;
            }
        }
        if (auto* button = qobject_cast<QAbstractButton*>(watched)) {
            if (key->key() == Qt::Key_Space)
                return false;  // the button's own press-and-release
            if (!key->isAutoRepeat())
                button->click();
            return true;
        }
        if (auto* label = qobject_cast<QLabel*>(watched); label && key->key() == Qt::Key_Space) {
            // The filter sees this synthetic key as well, but Return on a plain label falls
            // through to the final false, so it reaches QLabel, which opens the focused link, and
            // does not recurse. sendEvent returns only after delivery, so the event can live on
            // the stack.
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(label, &enter);
            return true;
        }
        return false;
    }

private:
    QList<ActivatableLabel> labels;
};

// Links inside rich text labels are reached with Tab and opened with Enter; the
// mouse keeps what it had.
void MakeLinksReachable(QLabel* label)
{
    // The flags are added to those already set. The focus policy has to come second, because
    // setTextInteractionFlags sets a policy of its own.
    label->setTextInteractionFlags(label->textInteractionFlags() | Qt::LinksAccessibleByMouse |
                                   Qt::LinksAccessibleByKeyboard);
    label->setFocusPolicy(Qt::TabFocus);
}

// The focusable controls of the results page in page order; the rows follow
// their sorted places in the layout.
QList<QWidget*> ResultsChain(::Ui::CompatWindowClass& ui)
{
    QList<QWidget*> chain = {ui.resultsDescription, ui.orderVeskButton, ui.orderVeskBelowSpecButton, ui.orderPcButton};
    QLayout* rows = ui.resultsScrollArea->layout();
    for (int i = 0; rows && i < rows->count(); ++i) {
        auto* row = qobject_cast<ResultBox*>(rows->itemAt(i)->widget());
        if (!row)
            continue;
        // Looked up by the object names that ResultBox gives its children, so both sides must
        // change together. A child that is not found adds a null, which ApplyTabOrder removes.
        chain << row->findChild<QWidget*>(QStringLiteral("ExpandResultsButton"))
              << row->findChild<QWidget*>(QStringLiteral("ResultDescription"));
    }
    chain << ui.retryButton << ui.saveResultButton;
    return chain;
}

// Links the chain pair by pair: A, B, C becomes (A, B) and then (B, C). It can be run again
// whenever the rows have moved in their layout.
void ApplyTabOrder(::Ui::CompatWindowClass& ui)
{
    QList<QWidget*> chain = {ui.minimizeButton,       ui.closeButton,
                             ui.titleBarGoBackButton, ui.splashSendMySystemCheckbox,
                             ui.splashPrivacyPolicy,  ui.splashStartButton};
    chain << ResultsChain(ui);
    chain << ui.networkErrorTryAgainButton << ui.networkErrorContinue << ui.updateDownloadButton << ui.updateContinue
          << ui.infoScreenBack;
    chain.removeAll(nullptr);
    for (int i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void DescribeResults(::Ui::CompatWindowClass& ui)
{
    ui.resultsStatusSummary->setAccessibleDescription(PlainText(ui.resultsDescription->text()));
    ui.resultsStatusIcon->setAccessibleName(ui.resultsStatusSummary->text());
}

// The control a keyboard user wants first on each page.
QWidget* FirstControl(::Ui::CompatWindowClass& ui, QWidget* page)
{
    if (page == ui.splashScreen)
        return ui.splashStartButton;
    if (page == ui.testingScreen)
        return ui.testingProgress;
    if (page == ui.resultsScreen)
        return ui.callToActionStack->currentWidget() == ui.ctaOrderVeskPage ? ui.orderVeskButton
                                                                            : ui.orderVeskBelowSpecButton;
    if (page == ui.networkErrorScreen)
        return ui.networkErrorTryAgainButton;
    if (page == ui.updateScreen)
        return ui.updateDownloadButton;
    if (page == ui.infoScreen)
        return ui.infoScreenBack;
    return nullptr;
}

}  // namespace

// Text without markup comes back unchanged, line breaks included. Markup is flattened to a single
// line: "<p>One</p><p>Two</p>" gives "One Two".
QString PlainText(const QString& richText)
{
    if (!Qt::mightBeRichText(richText))
        return richText;
    return QTextDocumentFragment::fromHtml(richText).toPlainText().simplified();
}

// Call it once the result rows exist: buttons and detail labels are collected here a single time,
// so a row added later gets no filter and no focus policy from this function.
void InstallKeyboardAccess(QWidget* window, ::Ui::CompatWindowClass& ui, const QList<ActivatableLabel>& labels)
{
    ui.closeButton->setAccessibleName(Tr("Close"));
    ui.minimizeButton->setAccessibleName(Tr("Minimize"));
    ui.titleBarGoBackButton->setAccessibleName(Tr("Back"));
    ui.splashLogo->setAccessibleName(Tr("Halvex logo"));
    ui.netErrorStatusIcon->setAccessibleName(Tr("No network connection"));
    ui.dInfo->setAccessibleName(Tr("Device information"));
    // The check box has no text of its own; its words are the label beside it.
    ui.splashSendMySystemText->setBuddy(ui.splashSendMySystemCheckbox);
    ui.splashSendMySystemCheckbox->setAccessibleName(PlainText(ui.splashSendMySystemText->text()));
    ui.splashPrivacyPolicy->setAccessibleName(PlainText(ui.splashPrivacyPolicy->text()));
    ui.testingProgress->setAccessibleName(ui.testingStatus->text());
    for (QScrollBar* bar : ui.scrollArea->findChildren<QScrollBar*>())
        bar->setAccessibleName(Tr("Scroll the results"));
    // Tab goes through the rows themselves; the area scrolls to the focused one.
    ui.scrollArea->setFocusPolicy(Qt::NoFocus);

    // The window is the parent and so owns the filter, which holds its own copy of the labels and
    // their actions.
    auto* filter = new KeyActivation(window, labels);
    // Tab only: a click should not leave a focus ring behind.
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        button->setFocusPolicy(Qt::TabFocus);
        button->installEventFilter(filter);
    }
    for (const ActivatableLabel& entry : labels) {
        entry.label->setFocusPolicy(Qt::TabFocus);
        entry.label->setAccessibleDescription(Tr("Press Enter to activate"));
        entry.label->installEventFilter(filter);
    }
    QList<QLabel*> linkLabels = {ui.splashPrivacyPolicy, ui.resultsDescription};
    linkLabels << ui.resultsScrollArea->findChildren<QLabel*>(QStringLiteral("ResultDescription"));
    for (QLabel* label : linkLabels) {
        MakeLinksReachable(label);
        label->installEventFilter(filter);
    }
    ApplyTabOrder(ui);

    ::Ui::CompatWindowClass* form = &ui;
    auto onPage = [form](int index) {
        QWidget* page = form->contentAreaStack->widget(index);
        if (page == form->resultsScreen) {
            // The rows may have been sorted since the last call. The summary and description are
            // read at this moment, so they must be filled in before the stack switches to the
            // results.
            ApplyTabOrder(*form);
            DescribeResults(*form);
        }
        if (QWidget* first = FirstControl(*form, page))
            first->setFocus(Qt::OtherFocusReason);
    };
    // With the window as context object, the connection ends when the window is destroyed.
    QObject::connect(ui.contentAreaStack, &QStackedWidget::currentChanged, window, onPage);
    // currentChanged does not fire for the page already showing, so that one is handled by hand.
    onPage(ui.contentAreaStack->currentIndex());
}

void AnnounceTestingStatus(::Ui::CompatWindowClass& ui, const QString& status)
{
    // setAccessibleName tells screen readers only when the name really changes.
    if (ui.testingProgress->accessibleName() != status)
        ui.testingProgress->setAccessibleName(status);
}

}  // namespace HVX
