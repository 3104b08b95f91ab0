// One focus mark per control: the style sheet's cyan outline. Windows' own style draws
// a dotted frame inside it, which the window's application style leaves out.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QPushButton>
#include <QStyleFactory>
#include <QStackedWidget>
#include <QTest>

#include <cstdlib>
#include <memory>

#include "tests/support/UiTestSupport.h"
#include "tests/support/WindowTestSupport.h"
#include "ui/FocusStyle.h"

namespace {

const QColor kFocusCyan(0x22, 0xd3, 0xee);

bool Alike(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) < 40;
}

// Pixels in runs of six or more that alternate between two clearly different
// colours along a row or a column: the 1-pixel dots of a dotted frame. Text and
// anti-aliased edges never alternate that regularly.
int DottedPixels(const QImage& source)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    auto count = [&image](int length, int lines, auto pixel) {
        int dotted = 0;
        for (int line = 0; line < lines; ++line) {
            int run = 1;
            for (int i = 1; i < length; ++i) {
                const QRgb here = pixel(i, line);
                const bool alternates = !Alike(here, pixel(i - 1, line)) && (i < 2 || Alike(here, pixel(i - 2, line)));
                run = alternates ? run + 1 : 1;
                if (run == 6)
                    dotted += 6;
                else if (run > 6)
                    ++dotted;
            }
        }
        return dotted;
    };
    return count(image.width(), image.height(), [&image](int x, int y) { return image.pixel(x, y); }) +
           count(image.height(), image.width(), [&image](int y, int x) { return image.pixel(x, y); });
}

class FocusMarkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        window = ShowOfflineWindow();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // As after Tab: some styles draw focus only when the keyboard moved it.
        window->setAttribute(Qt::WA_KeyboardFocusChange);
    }

    // The control as drawn with the keyboard focus on it, at 1x whatever the screen's scale.
    QImage Focused(QWidget* control)
    {
        control->show();
        control->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        EXPECT_TRUE(control->hasFocus()) << control->objectName().toStdString();
        return Drawn(control);
    }

    // The same control with the focus elsewhere.
    QImage Unfocused(QWidget* control)
    {
        control->show();
        control->clearFocus();
        QCoreApplication::processEvents();
        EXPECT_FALSE(control->hasFocus()) << control->objectName().toStdString();
        return Drawn(control);
    }

    static QImage Drawn(QWidget* control)
    {
        QImage image(control->size(), QImage::Format_RGB32);
        image.fill(Qt::black);
        control->render(&image);
        return image;
    }

    std::unique_ptr<CompatWindow> window;
};

// The check sees Windows' dotted frame where the plain Windows style draws it, and
// sees none once the window's focus style stands over that style.
TEST_F(FocusMarkTest, WindowsStylesDottedFrameIsSeenAndLeftOut)
{
    auto* start = Widget<QPushButton>(*window, "splashStartButton");
    std::unique_ptr<QStyle> windows(QStyleFactory::create(QStringLiteral("Windows")));
    ASSERT_NE(windows, nullptr);
    start->setStyle(windows.get());
    const QImage native = Focused(start);
    EXPECT_GT(DottedPixels(native), 100) << "the dotted frame along the button's edges";
    EXPECT_GT(ColourShare(native, kFocusCyan, 20), 0.02) << "the cyan outline";

    HVX::SheetFocusStyle sheetFocus(QStringLiteral("Windows"));
    start->setStyle(&sheetFocus);
    const QImage single = Focused(start);
    EXPECT_EQ(DottedPixels(single), 0);
    EXPECT_GT(ColourShare(single, kFocusCyan, 20), 0.02) << "the cyan outline stays";
    start->setStyle(nullptr);
}

// Every control with a focus outline, drawn by the application's own style: the
// cyan outline appears with the focus and goes with it, and no dotted frame
// beside it (on Windows the focus style leaves it out; elsewhere the platform
// style draws none).
TEST_F(FocusMarkTest, EachFocusedControlShowsOnlyTheOutline)
{
    const struct {
        const char* page;
        const char* control;
    } controls[] = {
        {"splashScreen", "splashStartButton"},
        {"splashScreen", "splashSendMySystemCheckbox"},
        {"splashScreen", "closeButton"},
        {"splashScreen", "minimizeButton"},
        {"networkErrorScreen", "networkErrorTryAgainButton"},
        {"updateScreen", "updateDownloadButton"},
        {"resultsScreen", "orderVeskButton"},
        {"resultsScreen", "retryButton"},
        {"resultsScreen", "saveResultButton"},
        {"resultsScreen", "ExpandResultsButton"},
    };
    auto* stack = Widget<QStackedWidget>(*window, "contentAreaStack");
    for (const auto& c : controls) {
        SCOPED_TRACE(c.control);
        stack->setCurrentWidget(Widget<QWidget>(*window, c.page));
        QWidget* control = Widget<QWidget>(*window, c.control);
        ASSERT_NE(control, nullptr);
        const double without = ColourShare(Unfocused(control), kFocusCyan, 20);
        const QImage focused = Focused(control);
        EXPECT_EQ(DottedPixels(focused), 0);
        EXPECT_GT(ColourShare(focused, kFocusCyan, 20), without + 0.01) << "the cyan outline";
    }
}

}  // namespace
