// ResultBox, HalvexScrollArea and TitleBar on their own.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <vector>

#include "tests/support/UiTestSupport.h"
#include "ui/HalvexScrollArea.h"
#include "ui/ResultBox.h"
#include "ui/TitleBar.h"

using HVX::Compat::CompatResult;

namespace {

// Puts one PASS row with a title and a detail text into a shown host window. The window has to be
// on screen, since isVisible() is false for children of a hidden parent.
class ResultBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureUiApplication();
        host = std::make_unique<QWidget>();
        host->resize(512, 300);
        auto* layout = new QVBoxLayout(host.get());
        box = new ResultBox(host.get());
        layout->addWidget(box);
        layout->addStretch();
        box->SetTitle(QStringLiteral("Memory"));
        box->SetResult(CompatResult::PASS);
        // Set after SetResult, which clears the detail text; the other way round the row would
        // start without one.
        box->SetDetailText(
            QStringLiteral("You have 16 GB of RAM. <a href=\"https://go.halvex.example/1\">Learn more</a>."));
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    }

    // Looks the label up by object name and returns null when there is none, so a renamed child
    // shows up here first.
    QLabel* Child(const char* name) const { return box->findChild<QLabel*>(QString::fromLatin1(name)); }

    // Without a point the click lands 5 px from the left edge at mid height, or at half the width
    // for widgets narrower than 10 px: a 200 by 20 label is clicked at (5, 10). Events are
    // processed after the move and after the click, so the row has reacted before the caller
    // checks it.
    void ClickOn(QWidget* w, QPoint at = QPoint(-1, -1))
    {
        if (at.x() < 0)
            at = QPoint(std::min(5, w->width() / 2), w->height() / 2);
        QTest::mouseMove(w, at);
        QApplication::processEvents();
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at);
        QApplication::processEvents();
    }

    // Owns the box through the Qt parent link, so box is a plain pointer that must not be deleted
    // and is valid only while host lives.
    std::unique_ptr<QWidget> host;
    ResultBox* box = nullptr;
};

TEST_F(ResultBoxTest, MetaObjectAndResultProperty)
{
    EXPECT_STREQ(box->metaObject()->className(), "ResultBox");
    EXPECT_GE(box->metaObject()->indexOfSlot("ToggleExpand()"), 0);
    // Numbers outside 0 to 3 are stored unchanged, but the property that names the verdict becomes
    // an empty string.
    const std::pair<int, const char*> cases[] = {{0, "pass"}, {1, "minspec"}, {2, "fail"}, {3, "unknown"},
                                                 {4, ""},     {7, ""},        {-1, ""}};
    for (const auto& [result, name] : cases) {
        box->SetResult(result);
        EXPECT_EQ(box->GetResult(), result);
        EXPECT_EQ(box->property("result").toString(), QString::fromLatin1(name)) << result;
    }
    EXPECT_EQ(box->property("expanded").toBool(), false);
    EXPECT_EQ(ResultBox().GetResult(), 3) << "a new row is UNKNOWN";
}

TEST_F(ResultBoxTest, SetResultCollapsesAndClearsTheDetailText)
{
    QLabel* detail = Child("ResultDescription");
    ASSERT_NE(detail, nullptr);
    EXPECT_FALSE(detail->isVisible());
    box->ToggleExpand();
    EXPECT_TRUE(box->IsExpanded());
    EXPECT_TRUE(detail->isVisible());
    EXPECT_TRUE(box->property("expanded").toBool());

    // Any expanded state and detail text belong to the previous verdict, so both must be gone once
    // a new one is set. Callers therefore have to set the detail text again afterwards.
    box->SetResult(CompatResult::FAIL);
    EXPECT_FALSE(box->IsExpanded());
    EXPECT_FALSE(detail->isVisible());
    EXPECT_TRUE(box->GetDetailText().isEmpty());
    EXPECT_TRUE(detail->text().isEmpty());
    EXPECT_EQ(box->GetResult(), 2);

    // A collapsed row stays collapsed.
    box->SetResult(CompatResult::PASS);
    EXPECT_FALSE(box->IsExpanded());
}

TEST_F(ResultBoxTest, IconTitleAndButtonToggleButTheDetailTextDoesNot)
{
    QLabel* detail = Child("ResultDescription");
    // The clicks build on each other: the row starts collapsed, and each step expects the state
    // the one before it left. Adding or removing a toggling click flips the expectations after it.
    ClickOn(Child("ResultTitle"));
    ASSERT_TRUE(box->IsExpanded()) << "title click opens";
    ClickOn(detail, QPoint(detail->width() - 3, detail->height() - 3));
    EXPECT_TRUE(box->IsExpanded()) << "detail click keeps it open";
    // Addressed to the box itself near its top edge, not to one of its child widgets.
    ClickOn(box, QPoint(box->width() / 2, 3));
    EXPECT_TRUE(box->IsExpanded()) << "click on empty row space does nothing";
    ClickOn(Child("ResultTitle"));
    EXPECT_FALSE(box->IsExpanded()) << "title click closes";
    ClickOn(Child("ResultIcon"), QPoint(12, 12));
    EXPECT_TRUE(box->IsExpanded()) << "icon click opens";
    auto* button = box->findChild<QPushButton*>(QStringLiteral("ExpandResultsButton"));
    ClickOn(button, QPoint(12, 12));
    EXPECT_FALSE(box->IsExpanded()) << "expand button closes";
}

// The order by verdict is 7, 2, 3, 1, 0, so an unknown row comes before a minimum-spec one and an
// out-of-range verdict before them all. The four PASS rows fall back to the title by code unit:
// "O", "P", "p" (0x70), then the accented capital (0xC9), with no regard to case or language.
TEST(ResultBoxOrder, WorstVerdictFirstThenTitleByCodeUnit)
{
    EnsureUiApplication();
    struct Row {
        int result;
        const char* title;
    };
    // Processor PASS, memory FAIL, graphics MINSPEC, OS PASS, USB UNKNOWN, plus an
    // out-of-range verdict and titles that differ only in case and accents.
    const Row rows[] = {{0, "Processor"}, {2, "Memory"}, {1, "Graphics Card"}, {0, "Operating System"},
                        {3, "USB"},       {7, "Zzz"},    {0, "processor"},     {0, "\xc3\x89tat"}};
    // Owns the rows; sorted holds bare pointers into it, so boxes has to outlive sorted.
    std::vector<std::unique_ptr<ResultBox>> boxes;
    for (const Row& r : rows) {
        boxes.push_back(std::make_unique<ResultBox>());
        boxes.back()->SetResult(r.result);
        boxes.back()->SetTitle(QString::fromUtf8(r.title));
    }
    std::vector<ResultBox*> sorted;
    for (auto& b : boxes)
        sorted.push_back(b.get());
    std::sort(sorted.begin(), sorted.end(), [](ResultBox* a, ResultBox* b) { return a->LessThan(*b); });
    QStringList titles;
    for (ResultBox* b : sorted)
        titles << b->GetTitle();
    EXPECT_EQ(titles, QStringList({"Zzz", "Memory", "USB", "Graphics Card", "Operating System", "Processor",
                                   "processor", QString::fromUtf8("\xc3\x89tat")}));
    // std::sort needs a comparison that is false for equal elements; one that returned true here
    // would make the sort undefined.
    EXPECT_FALSE(sorted[0]->LessThan(*sorted[0])) << "strict order";
}

TEST(HalvexScrollAreaTest, OverlayBarHidesWhenContentFitsAndMirrorsTheRealBar)
{
    EnsureUiApplication();
    HalvexScrollArea area;
    EXPECT_STREQ(area.metaObject()->className(), "HalvexScrollArea");
    area.setWidgetResizable(true);
    auto* content = new QWidget;
    content->setMinimumHeight(100);
    area.setWidget(content);
    area.resize(300, 324);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    QScrollBar* custom = area.CustomVerticalBar();
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(custom->parent(), &area);
    EXPECT_EQ(custom->contextMenuPolicy(), Qt::NoContextMenu);
    // The real bar takes up no width but still holds the range and the value that the overlay
    // copies.
    EXPECT_EQ(area.verticalScrollBar()->maximumWidth(), 0);

    EXPECT_EQ(area.verticalScrollBar()->maximum(), area.verticalScrollBar()->minimum());
    EXPECT_FALSE(custom->isVisible()) << "content fits";

    content->setMinimumHeight(900);
    // The new minimum height reaches the scroll range only through layout events, so they have to
    // run before the range is read.
    QApplication::processEvents();
    ASSERT_GT(area.verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(custom->isVisible());
    EXPECT_EQ(custom->maximum(), area.verticalScrollBar()->maximum());
    EXPECT_EQ(custom->pageStep(), area.verticalScrollBar()->pageStep());
    // For an area 300 px wide the bar covers x from 288 to 291, which leaves 8 px free at the
    // right edge.
    EXPECT_EQ(custom->geometry(), QRect(area.width() - 12, 0, 4, area.height()));

    // The two bars are tied in both directions, so each one is set in turn and the other one read.
    custom->setValue(120);
    EXPECT_EQ(area.verticalScrollBar()->value(), 120) << "custom drives real";
    area.verticalScrollBar()->setValue(40);
    EXPECT_EQ(custom->value(), 40) << "real drives custom";

    content->setMinimumHeight(50);
    QApplication::processEvents();
    EXPECT_FALSE(custom->isVisible()) << "fits again";
}

TEST(TitleBarTest, DraggingMovesTheWindowByTheSameDistance)
{
    EnsureUiApplication();
    QWidget window;
    window.setGeometry(100, 100, 514, 770);
    auto* bar = new TitleBar(&window);
    bar->setGeometry(0, 0, 512, 58);
    EXPECT_STREQ(bar->metaObject()->className(), "TitleBar");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Read after the window is exposed, as the window system may have placed it somewhere other
    // than asked.
    const QPoint start = window.pos();

    const QPoint grab(200, 20);
    // The press fixes the grabbed point, (200, 20) in bar coordinates, from which the later moves
    // are measured.
    QMouseEvent press(QEvent::MouseButtonPress, grab, bar->mapToGlobal(grab), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(bar, &press);
    // After the window moved, the pointer is 10 px right of the grabbed point in bar coordinates.
    const QPointF moved(grab.x() + 10, grab.y());
    QMouseEvent move(QEvent::MouseMove, moved, bar->mapToGlobal(moved.toPoint()), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
    EXPECT_EQ(window.pos(), start + QPoint(10, 0));

    // Positions are rounded half up: 9.5 px down rounds to 10.
    const QPointF down(grab.x(), grab.y() + 9.5);
    // Here the y distance is 29.5 - 20 = 9.5, while x is back at the grabbed point, so the earlier
    // 10 px to the right stay. The event reports the right button as held, and the drag must go on
    // all the same.
    QMouseEvent move2(QEvent::MouseMove, down, bar->mapToGlobal(down.toPoint()), Qt::NoButton, Qt::RightButton,
                      Qt::NoModifier);
    QApplication::sendEvent(bar, &move2);
    EXPECT_EQ(window.pos(), start + QPoint(10, 10));
}

}  // namespace
