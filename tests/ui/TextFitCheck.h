#pragma once
// Walks the shown widgets of a window and measures every text against the room its
// widget gives it, with the fonts and metrics of the platform at the scale in effect.

#include <QList>
#include <QRect>
#include <QString>

class QWidget;

struct TextMisfit {
    enum class Kind {
        Height,           // wrapped or multi-line text taller than its box, or a button's cut
        Width,            // a line, word or button text wider than its box
        OutsideWindow,    // the drawn text reaches past the window's edge
        ClippedByParent,  // a widget the text lies in cuts part of it off
        Overlap,          // two texts on the same spot, one hiding or crossing the other
    };
    Kind kind;
    QString object;  // object name, with the widget it sits in where the name is not unique
    QString text;
    int needed = 0;     // pixels the text takes (height or width, after the kind)
    int available = 0;  // pixels it is given
    QRect textRect;     // where the text lies, in window coordinates
    QString other;      // the clipping ancestor, or the text overlapped
};

// Every misfit of the visible labels, buttons and check boxes with text in the
// window. A scroll area's viewport clips its content only sideways here: what lies
// below it is reached by scrolling.
QList<TextMisfit> FindTextMisfits(const QWidget& window);

// One line for a report: "splashDescription: text needs 198 px of height, has 191 ...".
QString Describe(const TextMisfit& misfit);
