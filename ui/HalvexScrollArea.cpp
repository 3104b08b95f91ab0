/*
 * Keeps two overlay scroll bars in step with the area's real ones, in both directions. Signals
 * from a real bar end in MirrorBar, which copies its state outwards; signals from a custom bar
 * write only the value back. The round trip ends because an equal value is not written back and
 * QScrollBar emits valueChanged only on a change. UpdateCustomBars redoes styling, placement and
 * mirroring together.
 */
#include "ui/HalvexScrollArea.h"

#include <QCommonStyle>
#include <QScrollBar>

namespace {

// Mirrors one real bar onto its overlay twin.
void MirrorBar(const QScrollBar& real, QScrollBar& custom)
{
    custom.setVisible(real.maximum() != real.minimum());
    custom.setPageStep(real.pageStep());
    // The maximum goes before the value because setValue clamps to the current range: going from
    // 0..100 to 0..300 with value 250 would otherwise stop at 100.
    custom.setMaximum(real.maximum());
    custom.setValue(real.value());
}

}  // namespace

HalvexScrollArea::HalvexScrollArea(QWidget* parent) : QScrollArea(parent)
{
    customHorizontal = new QScrollBar(Qt::Horizontal, this);
    customVertical = new QScrollBar(Qt::Vertical, this);
    customHorizontal->setContextMenuPolicy(Qt::NoContextMenu);
    customVertical->setContextMenuPolicy(Qt::NoContextMenu);

    // The common style draws plain bars that the application sheet can shape; the
    // platform style would draw its own arrows and grooves. Each bar owns its style.
    auto* verticalStyle = new QCommonStyle;
    // setStyle leaves ownership with the caller, so this parent is what deletes the style along
    // with its bar.
    verticalStyle->setParent(customVertical);
    customVertical->setStyle(verticalStyle);
    auto* horizontalStyle = new QCommonStyle;
    horizontalStyle->setParent(customHorizontal);
    customHorizontal->setStyle(horizontalStyle);

    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &HalvexScrollArea::HandleRealScrollBarHoriz);
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, &HalvexScrollArea::HandleRangeChanged);
    connect(customHorizontal, &QScrollBar::valueChanged, this, &HalvexScrollArea::HandleCustomScrollBarHoriz);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &HalvexScrollArea::HandleRealScrollBarVert);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &HalvexScrollArea::HandleRangeChanged);
    connect(customVertical, &QScrollBar::valueChanged, this, &HalvexScrollArea::HandleCustomScrollBarVert);

    UpdateCustomBars();
}

HalvexScrollArea::~HalvexScrollArea()
{
    // Deleting a child takes it out of its parent's list, so the base destructor does not delete
    // it again. The handlers and UpdateCustomBars test these pointers for null before using a bar.
    delete customVertical;
    customVertical = nullptr;
    delete customHorizontal;
    customHorizontal = nullptr;
}

void HalvexScrollArea::HandleCustomScrollBarHoriz(int newValue)
{
    if (newValue != horizontalScrollBar()->value())
        horizontalScrollBar()->setValue(newValue);
}

void HalvexScrollArea::HandleCustomScrollBarVert(int newValue)
{
    if (newValue != verticalScrollBar()->value())
        verticalScrollBar()->setValue(newValue);
}

void HalvexScrollArea::HandleRealScrollBarHoriz(int)
{
    if (customHorizontal)
        MirrorBar(*horizontalScrollBar(), *customHorizontal);
}

void HalvexScrollArea::HandleRealScrollBarVert(int)
{
    if (customVertical)
        MirrorBar(*verticalScrollBar(), *customVertical);
}

void HalvexScrollArea::HandleRangeChanged(int, int)
{
    UpdateCustomBars();
}

void HalvexScrollArea::resizeEvent(QResizeEvent*)
{
    UpdateCustomBars();
}

void HalvexScrollArea::UpdateCustomBars()
{
    if (!customHorizontal || !customVertical)
        return;
    const int w = width();
    const int h = height();

    horizontalScrollBar()->setStyleSheet(QStringLiteral("height: 0px"));
    verticalScrollBar()->setStyleSheet(QStringLiteral("width: 0px"));
    verticalScrollBar()->setMaximumWidth(0);

    customHorizontal->setGeometry(0, h - customHorizontal->height() - 8, w, customHorizontal->height());
    // Once the bar is 4 wide, an area 500 wide puts it at x = 488, which leaves 8 free on its
    // right.
    customVertical->setGeometry(w - customVertical->width() - 8, 0, 4, h);

    HandleRealScrollBarHoriz(horizontalScrollBar()->value());
    HandleRealScrollBarVert(verticalScrollBar()->value());
}
