/*
 * Finds the label and button texts of a window that do not fit where they are drawn.
 * FindTextMisfits first works out for each visible text its box and its ink, repeating the layout
 * Qt would do. It then follows the ink outwards through the parents to the window, cutting it at
 * each step and recording a TextMisfit where a limit is broken. What remains visible is compared
 * with the texts before it to find overlaps. Rectangles stay in the widget's own coordinates until
 * InWindow converts them, and Describe turns a misfit into one line for a test's message.
 */
#include "tests/ui/TextFitCheck.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <QTextFrame>
#include <QtMath>

namespace {

// A text as drawn: its box (the room the widget gives it) and the rectangle its
// glyphs' lines take, both in the widget's coordinates.
struct PlacedText {
    // Borrowed from the window, which must keep the widget alive while the check runs.
    const QWidget* widget = nullptr;
    QString text;
    QRect box;
    QRect ink;
    bool isLabel = false;
};

// The rectangle QLabel lays its text out in: contents, margin, then the indent on
// the aligned side.
QRect LabelBox(const QLabel& label)
{
    QRect box = label.contentsRect();
    const int margin = label.margin();
    box.adjust(margin, margin, -margin, -margin);
    int indent = label.indent();
    // A negative indent asks QLabel to choose one, which it does only for a framed label: half the
    // width of an x, less the margin. With an x of 8 px and a margin of 1 that is 3 px. Without a
    // frame the value stays negative and no indent is applied.
    if (indent < 0 && label.frameWidth())
        indent = label.fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - margin;
    if (indent > 0) {
        // Left and right are swapped here for a right-to-left layout, so the indent goes on the
        // side the text really starts from. Text centred sideways gets no horizontal indent.
        const Qt::Alignment align = QStyle::visualAlignment(label.layoutDirection(), label.alignment());
        if (align & Qt::AlignLeft)
            box.setLeft(box.left() + indent);
        if (align & Qt::AlignRight)
            box.setRight(box.right() - indent);
        if (align & Qt::AlignTop)
            box.setTop(box.top() + indent);
        if (align & Qt::AlignBottom)
            box.setBottom(box.bottom() - indent);
    }
    return box;
}

bool IsRichText(const QLabel& label)
{
    return label.textFormat() == Qt::RichText ||
           (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()));
}

PlacedText PlaceLabelText(const QLabel& label)
{
    PlacedText placed;
    placed.widget = &label;
    placed.text = label.text();
    placed.box = LabelBox(label);
    const Qt::Alignment align = QStyle::visualAlignment(label.layoutDirection(), label.alignment());
    if (IsRichText(label)) {
        // The document QLabel keeps for rich text, laid out the same way.
        QTextDocument doc;
        doc.setDefaultFont(label.font());
        QTextOption option = doc.defaultTextOption();
        option.setAlignment(align);
        option.setWrapMode(label.wordWrap() ? QTextOption::WordWrap : QTextOption::ManualWrap);
        doc.setDefaultTextOption(option);
        doc.setHtml(label.text());
        QTextFrameFormat frame = doc.rootFrame()->frameFormat();
        // The document's default margin would otherwise count as part of the text. This comes
        // after setHtml, which replaces the document's content.
        frame.setMargin(0);
        doc.rootFrame()->setFrameFormat(frame);
        // Width -1 means no wrapping, so the ideal width is that of the longest line. With
        // wrapping, a single word wider than the box still makes the ideal width larger than the
        // box, which the width check then sees.
        doc.setTextWidth(label.wordWrap() ? placed.box.width() : -1);
        const QSize size(qCeil(doc.idealWidth()), qCeil(doc.size().height()));
        // Rich text is moved down for vertical centring, never up: it spills below.
        int y = placed.box.top();
        // Text of 20 px in a box of 30 moves down by 5. Text of 26 px in a box of 20 would give
        // -3, which becomes 0, so all 6 px spill out at the bottom.
        if (align & Qt::AlignVCenter)
            y += qMax((placed.box.height() - size.height()) / 2, 0);
        else if (align & Qt::AlignBottom)
            y += qMax(placed.box.height() - size.height(), 0);
        const QRect row(placed.box.left(), y, placed.box.width(), size.height());
        // The alignment has already been mirrored for the layout direction, so left-to-right is
        // passed to keep it from being mirrored again.
        placed.ink = QStyle::alignedRect(Qt::LeftToRight, align & Qt::AlignHorizontal_Mask, size, row);
        placed.ink.moveTop(y);
    } else {
        const int flags = int(align) | (label.wordWrap() ? int(Qt::TextWordWrap) : 0);
        // The result is not cut to the box: it grows past it when the text is too large, and the
        // later checks depend on that.
        placed.ink = label.fontMetrics().boundingRect(placed.box, flags, label.text());
    }
    // Both kinds of text are drawn clipped to the box (rich text to the box moved
    // down by the centring), so what spills over is lost.
    placed.isLabel = true;
    return placed;
}

PlacedText PlaceButtonText(const QAbstractButton& button)
{
    PlacedText placed;
    placed.widget = &button;
    placed.text = button.text();
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    option.icon = button.icon();
    option.iconSize = button.iconSize();
    // Buttons other than check boxes are measured by the push button's contents.
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    if (qobject_cast<const QCheckBox*>(&button))
        contents = QStyle::SE_CheckBoxContents;
    else if (const auto* push = qobject_cast<const QPushButton*>(&button))
        option.features = (push->isFlat() ? QStyleOptionButton::Flat : QStyleOptionButton::None) |
                          (push->isDefault() ? QStyleOptionButton::DefaultButton : QStyleOptionButton::None);
    placed.box = button.style()->subElementRect(contents, &option, &button);
    const QFontMetrics metrics = button.fontMetrics();
    // The style puts the icon before the text, four pixels apart.
    const int width =
        metrics.horizontalAdvance(button.text()) + (button.icon().isNull() ? 0 : button.iconSize().width() + 4);
    // A text of 60 px beside an icon of 16 px needs 80 px. The height is that of one line of text
    // and leaves the icon out.
    const QSize size(width, metrics.height());
    const Qt::Alignment align =
        contents == QStyle::SE_CheckBoxContents ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter;
    placed.ink = QStyle::alignedRect(Qt::LeftToRight, align, size, placed.box);
    return placed;
}

// Sideways is the only direction a scroll area's viewport must hold its content in.
bool ClipsOnlySideways(const QWidget& ancestor)
{
    // Holds only for the viewport itself, not for widgets inside it: what lies above or below a
    // viewport can be scrolled into sight.
    const auto* area = qobject_cast<const QAbstractScrollArea*>(ancestor.parentWidget());
    return area && area->viewport() == &ancestor;
}

// Gives a name that leads to the widget: its own if no other widget in the window shares it, else
// with the nearest ancestor whose name is unique, as in "icon in leftPanel". A widget without a
// name goes by its class, and if no ancestor helps, the bare name is returned.
QString ObjectName(const QWidget& widget, const QWidget& window)
{
    QString name = widget.objectName();
    if (name.isEmpty())
        name = QString::fromLatin1(widget.metaObject()->className());
    if (!widget.objectName().isEmpty() && window.findChildren<QWidget*>(widget.objectName()).size() == 1)
        return name;
    for (const QWidget* up = widget.parentWidget(); up && up != &window; up = up->parentWidget()) {
        if (!up->objectName().isEmpty() && window.findChildren<QWidget*>(up->objectName()).size() == 1)
            return name + QStringLiteral(" in ") + up->objectName();
    }
    return name;
}

QRect InWindow(const QWidget& widget, const QWidget& window, const QRect& rect)
{
    return QRect(widget.mapTo(&window, rect.topLeft()), rect.size());
}

}  // namespace

QList<TextMisfit> FindTextMisfits(const QWidget& window)
{
    QList<PlacedText> texts;
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        // isVisible is also false when a parent is hidden, so the pages a stack does not show are
        // skipped.
        if (!widget->isVisible() || widget->width() <= 0 || widget->height() <= 0)
            continue;
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            if (!label->text().isEmpty())
                texts << PlaceLabelText(*label);
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            if (!button->text().isEmpty())
                texts << PlaceButtonText(*button);
        }
    }

    // shownTexts points into texts, so texts must not change from here on.
    QList<TextMisfit> misfits;
    QList<QPair<const PlacedText*, QRect>> shownTexts;  // the part of each text the window shows
    for (const PlacedText& placed : texts) {
        const QWidget& widget = *placed.widget;
        // Reports the whole ink rectangle in window coordinates, even when part of it has already
        // been cut away.
        auto report = [&](TextMisfit::Kind kind, int needed, int available, const QString& other = QString()) {
            misfits << TextMisfit{kind,      ObjectName(widget, window),           placed.text, needed,
                                  available, InWindow(widget, window, placed.ink), other};
        };
        const QRect& ink = placed.ink;
        // A label draws its text cut at its box. A button centres its text on its
        // contents: the padding may take some of it, the button's edge may not.
        const QRect cut = placed.isLabel ? placed.box : widget.rect();
        // Compares edges, not heights, so text that is short enough but placed too high or too low
        // is caught as well.
        if (ink.top() < cut.top() || ink.bottom() > cut.bottom())
            report(TextMisfit::Kind::Height, ink.height(), cut.height());
        // For a button this limit is the contents box, not the whole button as for the height:
        // text that eats into the side padding is reported.
        if (ink.width() > placed.box.width())
            report(TextMisfit::Kind::Width, ink.width(), placed.box.width());

        // What the window shows of it: each widget it lies in cuts it again.
        QRect visible = ink & cut;
        bool clipReported = false;
        for (const QWidget* up = widget.parentWidget(); up && up != &window && !visible.isEmpty();
             up = up->parentWidget()) {
            // Mapped into the parent, cut there and mapped back. A text 100 px wide at x 150 in a
            // parent 200 px wide covers 150 to 249 and keeps 150 to 199, so it is reported as 100
            // px with 50 shown.
            const QRect there(widget.mapTo(up, visible.topLeft()), visible.size());
            const QRect kept = there & up->rect();
            if (kept == there)
                continue;
            const bool sideways = there.left() < 0 || there.right() > up->rect().right();
            // Only the innermost parent that wrongly cuts the text is reported, once per text.
            // Further cuts, and vertical ones by a scroll viewport, still shrink the visible part
            // without a report.
            if (!clipReported && (sideways || !ClipsOnlySideways(*up))) {
                report(TextMisfit::Kind::ClippedByParent, sideways ? there.width() : there.height(),
                       sideways ? kept.width() : kept.height(), ObjectName(*up, window));
                clipReported = true;
            }
            visible = QRect(widget.mapFrom(up, kept.topLeft()), kept.size());
        }
        const QRect inWindow = InWindow(widget, window, visible);
        // The loop above stops short of the window, so the window's own edges are tested here. A
        // text with nothing left visible is passed over.
        if (!visible.isEmpty() && !window.rect().contains(inWindow)) {
            const QRect kept = inWindow & window.rect();
            const bool sideways = inWindow.left() < 0 || inWindow.right() > window.rect().right();
            report(TextMisfit::Kind::OutsideWindow, sideways ? inWindow.width() : inWindow.height(),
                   sideways ? kept.width() : kept.height());
            visible = QRect(widget.mapFrom(&window, kept.topLeft()), kept.size());
        }
        // An empty rectangle intersects nothing, so a text that is cut away completely takes no
        // part in the overlap check.
        const QRect shown = visible.isEmpty() ? QRect() : InWindow(widget, window, visible);
        // Comparing only with earlier texts reports each overlapping pair once, under the later
        // text and naming the earlier one.
        for (const auto& [other, otherShown] : shownTexts) {
            if (shown.intersects(otherShown))
                report(TextMisfit::Kind::Overlap, 0, 0, ObjectName(*other->widget, window));
        }
        if (!shown.isEmpty())
            shownTexts << qMakePair(&placed, shown);
    }
    return misfits;
}

QString Describe(const TextMisfit& misfit)
{
    QString what;
    switch (misfit.kind) {
    case TextMisfit::Kind::Height:
        what = QStringLiteral("text needs %1 px of height, has %2").arg(misfit.needed).arg(misfit.available);
        break;
    case TextMisfit::Kind::Width:
        what = QStringLiteral("text needs %1 px of width, has %2").arg(misfit.needed).arg(misfit.available);
        break;
    case TextMisfit::Kind::OutsideWindow:
        what = QStringLiteral("text reaches outside the window: %1 px, %2 inside")
                   .arg(misfit.needed)
                   .arg(misfit.available);
        break;
    case TextMisfit::Kind::ClippedByParent:
        what = QStringLiteral("text clipped by %1: %2 px, %3 shown")
                   .arg(misfit.other)
                   .arg(misfit.needed)
                   .arg(misfit.available);
        break;
    case TextMisfit::Kind::Overlap: what = QStringLiteral("text overlaps that of %1").arg(misfit.other); break;
    }
    const QRect& r = misfit.textRect;
    // Line breaks and runs of blanks become single spaces, which keeps the description on one
    // line.
    QString text = misfit.text.simplified();
    // A longer text keeps 47 characters plus the ellipsis, 48 in all.
    if (text.size() > 48)
        text = text.left(47) + QChar(0x2026);
    // The text is filled in last, so a "%1" inside it is not taken for a placeholder.
    return QStringLiteral("%1: %2 (at %3,%4 %5x%6; \"%7\")")
        .arg(misfit.object, what)
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height())
        .arg(text);
}
