#pragma once

#include <QScrollArea>

class QResizeEvent;
class QScrollBar;

// The results scroll area. Its own scroll bars are collapsed to nothing and two
// thin bars of our own float over the content, mirroring them, so the rows keep
// their full width whether or not they scroll.
class HalvexScrollArea : public QScrollArea {
    Q_OBJECT

public:
    explicit HalvexScrollArea(QWidget* parent = nullptr);
    ~HalvexScrollArea() override;

    QScrollBar* CustomHorizontalBar() const { return customHorizontal; }
    QScrollBar* CustomVerticalBar() const { return customVertical; }

public slots:
    void HandleCustomScrollBarHoriz(int newValue);
    void HandleCustomScrollBarVert(int newValue);
    void HandleRealScrollBarHoriz(int newValue);
    void HandleRealScrollBarVert(int newValue);
    void HandleRangeChanged(int rangeLow, int rangeHigh);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateCustomBars();

    QScrollBar* customHorizontal = nullptr;
    QScrollBar* customVertical = nullptr;
};
