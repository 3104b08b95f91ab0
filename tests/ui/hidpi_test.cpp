// The window under display scaling. ctest runs this program several times:
// offscreen with QT_SCALE_FACTOR 1, 1.5 and 2, and under Xvfb on a screen
// large enough for 2x and on one too small for it. RIGSCOUT_EXPECTED_DEVICE_SIZE
// ("1028x1540") names the window's size in device pixels where it is known.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>
#include <QTextDocument>
#include <QWindow>
#include <qpa/qplatformscreen.h>
#include <qpa/qplatformwindow.h>

#include <QElapsedTimer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include "tests/support/RealInput.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/WindowTestSupport.h"
#include "ui/CompatWindow.h"
#include "ui/HighDpi.h"
#include "ui/ResultBox.h"

namespace {

// The scale the start-up left the screen at (EnsureUiApplication fits it to the window).
qreal g_scale = 0;

void UseLanguage(const QString& code)
{
    ASSERT_TRUE(UseCatalogue(code));
}

class ScaledWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_scale = EnsureUiApplication();
        UseLanguage(QStringLiteral("en"));
    }

    std::unique_ptr<CompatWindow> Show() { return ShowOfflineWindow(); }

    static bool Offscreen() { return QGuiApplication::platformName() == QLatin1String("offscreen"); }
};

TEST(FittingScale, ScreenScaleWhenTheWindowFitsElseTheLargestThatDoes)
{
    const struct {
        QSize available;
        qreal screenScale;
        qreal expected;
    } cases[] = {
        {{1920, 1040}, 1.0, 1.0},   // 770 fit in 1040
        {{3840, 2120}, 2.0, 2.0},   // 1540 in 2120
        {{1920, 1040}, 1.5, 1.35},  // 1155 would not fit; 1040 / 770 = 1.3506
        {{2560, 1400}, 2.0, 1.81},  // 1400 / 770 = 1.818
        {{1024, 600}, 1.0, 0.77},   // a small screen at 100 %: smaller than 1x
        {{900, 2000}, 2.0, 1.75},   // width limits: 900 / 514 = 1.751
        {{1028, 1540}, 2.0, 2.0},   // exactly the window
        {{0, 0}, 1.5, 1.5},         // no area known: the screen's scale
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.available.width() << "x" << c.available.height() << " at "
                                        << c.screenScale);
        const qreal scale = HVX::FittingScale(HVX::kWindowSize, c.available, c.screenScale);
        EXPECT_DOUBLE_EQ(scale, c.expected);
        if (!c.available.isEmpty()) {
            EXPECT_LE(qRound(HVX::kWindowSize.width() * scale), c.available.width());
            EXPECT_LE(qRound(HVX::kWindowSize.height() * scale), c.available.height());
        }
    }
}

TEST_F(ScaledWindow, WindowIsItsSizeTimesTheScaleAndWhollyOnTheScreen)
{
    auto window = Show();
    EXPECT_EQ(window->size(), HVX::kWindowSize) << "the logical size never changes";
    const QRect device = window->windowHandle()->handle()->geometry();
    const QByteArray expected = qgetenv("RIGSCOUT_EXPECTED_DEVICE_SIZE");
    if (!expected.isEmpty()) {
        const QList<QByteArray> wh = expected.split('x');
        ASSERT_EQ(wh.size(), 2);
        // A scale such as 1.25 leaves a half pixel, which platforms round either way.
        EXPECT_NEAR(device.width(), wh[0].toInt(), 1);
        EXPECT_NEAR(device.height(), wh[1].toInt(), 1);
        EXPECT_NEAR(window->grab().width(), device.width(), 1);
        EXPECT_NEAR(window->grab().height(), device.height(), 1);
    }
    EXPECT_NEAR(window->devicePixelRatioF(), g_scale, 1e-3);
    if (Offscreen())
        return;  // its 800 x 600 screen is a placeholder
    const QRect available = QGuiApplication::primaryScreen()->handle()->availableGeometry();
    EXPECT_TRUE(available.contains(device))
        << "window " << device.width() << "x" << device.height() << "+" << device.x() << "+" << device.y() << " on "
        << available.width() << "x" << available.height();
}

// Pixels of the splash logo as drawn, compared with the sharp image and with
// the 1x image stretched: the drawn logo must be the sharp one.
TEST_F(ScaledWindow, SharpImagesAreUsedAboveOneX)
{
    auto window = Show();
    if (g_scale <= 1.0)
        GTEST_SKIP() << "1x uses the 1x images";
    const QImage sharp(QStringLiteral(":/CompatWindow/Resources/logo_wordmark@2x.png"));
    ASSERT_FALSE(sharp.isNull());
    auto* logo = window->findChild<QLabel*>(QStringLiteral("splashLogo"));
    EXPECT_EQ(logo->pixmap(Qt::ReturnByValue).devicePixelRatio(), 2.0);
    if (g_scale != 2.0)
        return;  // the 2x image is scaled again, so pixels are compared only at 2x
    const QImage shot = window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // The label centres the image; everything in device pixels.
    const QPoint topLeft = logo->mapTo(window.get(), QPoint(0, 0)) * 2 +
                           QPoint(logo->width() * 2 - sharp.width(), logo->height() * 2 - sharp.height()) / 2;
    const QImage drawn = shot.copy(QRect(topLeft, sharp.size()));
    const QImage stretched = QImage(QStringLiteral(":/CompatWindow/Resources/logo_wordmark.png"))
                                 .scaled(sharp.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    auto distance = [&drawn](const QImage& reference) {
        const QColor page(0x1c, 0x1e, 0x20);
        qint64 sum = 0;
        const QImage ref = reference.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                // The reference composed on the page colour, as the window draws it.
                const QColor r = QColor::fromRgba(ref.pixel(x, y));
                const double a = r.alphaF();
                const QColor d = QColor::fromRgb(drawn.pixel(x, y));
                sum += std::abs(d.red() - int(r.red() * a + page.red() * (1 - a))) +
                       std::abs(d.green() - int(r.green() * a + page.green() * (1 - a)));
            }
        }
        return sum;
    };
    EXPECT_LT(distance(sharp) * 4, distance(stretched));
}

// Waits for a condition that real input brings about once its events have gone round.
bool Eventually(const std::function<bool()>& condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

// The title bar, the result rows and the scroll area, by mouse and by keyboard, at the
// scale of this run; on Windows the input enters through the system at device pixels.
TEST_F(ScaledWindow, TitleBarRowsAndScrollingAnswerMouseAndKeyboard)
{
    QTemporaryDir scratch;
    auto window = ShowOfflineWindow(WritePassingMockMachine(scratch.path()));
    ASSERT_TRUE(RealInput::Activate(window.get()));
    window->LoadTestingPage();
    FinishTesting(*window);
    FinishFade(*window);
    ASSERT_EQ(CurrentPage(*window), QStringLiteral("resultsScreen"));

    auto* row = Widget<ResultBox>(*window, "memoryResult");
    auto* expand = row->findChild<QPushButton*>(QStringLiteral("ExpandResultsButton"));
    ASSERT_NE(expand, nullptr);
    RealInput::Click(expand, expand->rect().center());
    EXPECT_TRUE(Eventually([&] { return row->IsExpanded(); })) << "a click opens the row";
    expand->setFocus();
    RealInput::Key(Qt::Key_Space);
    EXPECT_TRUE(Eventually([&] { return !row->IsExpanded(); })) << "Space closes it again";

    // Every row open: the list outgrows its area, and the wheel and the focus scroll it.
    const QList<ResultBox*> rows = window->findChildren<ResultBox*>();
    for (ResultBox* r : rows) {
        if (!r->IsExpanded())
            r->ToggleExpand();
    }
    auto* area = Widget<QScrollArea>(*window, "scrollArea");
    QScrollBar* bar = area->verticalScrollBar();
    ASSERT_TRUE(Eventually([&] { return bar->maximum() > 0; }));
    RealInput::Wheel(area->viewport(), area->viewport()->rect().center(), -2);
    EXPECT_TRUE(Eventually([&] { return bar->value() > 0; })) << "the wheel scrolls the list";
    bar->setValue(0);
    auto* firstExpand =
        Widget<ResultBox>(*window, "processorResult")->findChild<QPushButton*>(QStringLiteral("ExpandResultsButton"));
    auto* lastExpand =
        Widget<ResultBox>(*window, "usbResult")->findChild<QPushButton*>(QStringLiteral("ExpandResultsButton"));
    firstExpand->setFocus();
    for (int i = 0; i < 40 && QApplication::focusWidget() != lastExpand; ++i)
        RealInput::Key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), lastExpand) << "Tab reaches the last row";
    EXPECT_TRUE(Eventually([&] { return bar->value() > 0; })) << "the list follows the focus";

    auto* minimize = Widget<QPushButton>(*window, "minimizeButton");
    RealInput::Click(minimize, minimize->rect().center());
    EXPECT_TRUE(Eventually([&] { return window->isMinimized(); })) << "a click minimises";
    window->showNormal();
    ASSERT_TRUE(RealInput::Activate(window.get()));
    minimize->setFocus();
    RealInput::Key(Qt::Key_Space);
    EXPECT_TRUE(Eventually([&] { return window->isMinimized(); })) << "Space on the focused button minimises";
    window->showNormal();
    ASSERT_TRUE(RealInput::Activate(window.get()));
    auto* close = Widget<QPushButton>(*window, "closeButton");
    RealInput::Click(close, close->rect().center());
    EXPECT_TRUE(Eventually([&] { return !window->isVisible(); })) << "a click closes the window";
}

// Every text of every page, in each language, fits the place the form gives it.
TEST_F(ScaledWindow, NoTextIsClipped)
{
    for (const char* language : {"en", "fr", "de"}) {
        SCOPED_TRACE(language);
        UseLanguage(QString::fromLatin1(language));
        auto window = Show();
        auto* stack = window->findChild<QStackedWidget*>(QStringLiteral("contentAreaStack"));
        for (int page = 0; page < stack->count(); ++page) {
            stack->setCurrentIndex(page);
            QCoreApplication::processEvents();
            for (QLabel* label : stack->widget(page)->findChildren<QLabel*>()) {
                // Laid-out labels take the room they ask for; absolutely placed ones must fit theirs.
                if (label->text().isEmpty() || !label->isVisible() || label->parentWidget()->layout())
                    continue;
                SCOPED_TRACE(label->objectName().toStdString());
                if (label->wordWrap()) {
                    EXPECT_LE(label->heightForWidth(label->width()), label->height());
                } else {
                    EXPECT_LE(label->sizeHint().width(), label->width());
                    EXPECT_LE(label->sizeHint().height(), label->height());
                }
            }
            for (QPushButton* button : stack->widget(page)->findChildren<QPushButton*>()) {
                if (button->text().isEmpty() || !button->isVisible())
                    continue;
                SCOPED_TRACE(button->objectName().toStdString());
                // Padding may be overdrawn, the border and the button's edge may not.
                const QRect room = button->rect().adjusted(2, 2, -2, -2);
                const int needed = button->fontMetrics().horizontalAdvance(button->text()) +
                                   (button->icon().isNull() ? 0 : button->iconSize().width() + 4);
                EXPECT_LE(needed, room.width());
                EXPECT_LE(button->fontMetrics().height(), room.height());
            }
        }
    }
    UseLanguage(QStringLiteral("en"));
}

}  // namespace
