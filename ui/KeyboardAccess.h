#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <utility>

class QLabel;
class QWidget;

namespace Ui {
class CompatWindowClass;
}

namespace HVX {

// A label that acts when clicked (the continue and back texts); the keyboard
// gives it focus and runs the same action on Enter or Space.
struct ActivatableLabel {
    QLabel* label;
    std::function<void()> action;
};

// Makes the window usable without a mouse and readable by screen readers:
// accessible names, tab order in page order, Enter and Space on every control,
// and the first control of each page focused when the page appears.
void InstallKeyboardAccess(QWidget* window, ::Ui::CompatWindowClass& ui, const QList<ActivatableLabel>& labels);

// Gives the testing progress the status text as its name, so that a screen
// reader hears each new status.
void AnnounceTestingStatus(::Ui::CompatWindowClass& ui, const QString& status);

// Rich text as a screen reader should read it.
QString PlainText(const QString& richText);

// Translation context of the texts only screen readers see.
constexpr const char* kAccessibilityContext = "Accessibility";

}  // namespace HVX
