// The generated form: tree, geometry, pages, texts and the style sheet's effect.

#include <gtest/gtest.h>

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <memory>

#include "tests/support/UiTestSupport.h"
#include "ui/ResultBox.h"
#include "ui_CompatWindow.h"

using HVX::Compat::CompatResult;

namespace {

// Builds the generated form in a plain QMainWindow, without the program's window logic, and checks
// what the .ui file and the style sheet make of it. The fixture picks the English catalogue and
// sets up a fresh window for each test. Tests of structure read the widgets straight after setup,
// while tests of appearance choose a page, show the window, grab widgets as images and compare
// them or measure the share of a colour. Choosing the page comes before showing, because a widget
// on a hidden page is neither laid out nor hoverable.
const QColor kFailRed(236, 84, 80);
const QColor kPassGreen(52, 199, 123);
const QColor kUnknownAmber(242, 178, 58);
const QColor kCloseHoverRed(224, 72, 77);

// Each test gets its own window, so changes of page, result or hover state do not carry over. Only
// the catalogue is shared by the process, and TearDown resets it.
class FormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureUiApplication();
        // Has to come before setupUi, which looks up the form's texts while it builds the widgets.
        ASSERT_TRUE(UseCatalogue(QStringLiteral("en")));
        window = std::make_unique<QMainWindow>();
        ui.setupUi(window.get());
        // Set while the window is still hidden, since changing the flags of a visible window hides
        // it.
        window->setWindowFlags(Qt::CustomizeWindowHint | Qt::FramelessWindowHint);
    }
    void TearDown() override { UseCatalogue(QString()); }

    // Searches all descendants and returns null when no widget has the name, so callers check
    // before use.
    QWidget* Find(const char* name) const { return window->findChild<QWidget*>(QString::fromLatin1(name)); }

    // Waits until the window system has exposed the window, as images and mouse positions mean
    // little before that. A failed assertion here leaves only this helper; the test is marked as
    // failed but goes on.
    void Show()
    {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Owns every widget of the form. The pointers in ui refer to its children and are valid only
    // as long as it lives.
    std::unique_ptr<QMainWindow> window;
    Ui::CompatWindowClass ui;
};

// The geometry is relative to the widget's parent, not to the window: (0, 118) for splashTitle
// counts from the top of its page, which itself starts below the title bar.
struct Placement {
    const char* name;
    const char* className;
    QRect geometry;
};

// Every absolutely placed widget that the window flow and the style sheet address.
const Placement kPlacements[] = {
    {"titleBar", "TitleBar", {0, 0, 512, 58}},
    {"fadeOverlay", "QWidget", {0, 58, 512, 710}},
    {"contentAreaStack", "QStackedWidget", {0, 58, 512, 710}},
    {"closeButton", "QPushButton", {488, 0, 24, 24}},
    {"minimizeButton", "QPushButton", {464, 0, 24, 24}},
    {"titleBarStack", "QStackedWidget", {0, 0, 464, 58}},
    {"windowTitle", "QLabel", {81, 10, 350, 32}},
    {"titleBarGoBackButton", "QPushButton", {10, 10, 48, 48}},
    {"splashTitle", "QLabel", {0, 118, 512, 24}},
    {"splashCopyright", "QLabel", {0, 666, 512, 20}},
    {"splashLogo", "QLabel", {0, 22, 512, 64}},
    {"splashDescription", "QLabel", {84, 170, 344, 191}},
    {"splashStartButton", "QPushButton", {169, 510, 174, 32}},
    {"splashSendMySystemText", "QLabel", {124, 374, 304, 56}},
    {"splashSendMySystemCheckbox", "QCheckBox", {84, 374, 24, 24}},
    {"splashVersion", "QLabel", {0, 640, 512, 20}},
    {"splashPrivacyPolicy", "QLabel", {124, 430, 304, 41}},
    {"testingProgress", "QProgressBar", {46, 311, 420, 4}},
    {"testingStatus", "QLabel", {0, 279, 512, 24}},
    {"orderVeskButton", "QPushButton", {166, 0, 194, 32}},
    {"orderVeskBelowSpecButton", "QPushButton", {41, 0, 194, 32}},
    {"orderPcButton", "QPushButton", {276, 0, 194, 32}},
    {"saveResultButton", "QPushButton", {291, 18, 201, 24}},
    {"retryButton", "QPushButton", {10, 18, 211, 24}},
    {"networkErrorTryAgainButton", "QPushButton", {169, 350, 174, 32}},
    {"networkErrorTitle", "QLabel", {0, 220, 512, 24}},
    {"networkErrorDescription", "QLabel", {84, 256, 344, 81}},
    {"networkErrorContinue", "QLabel", {156, 673, 200, 24}},
    {"netErrorStatusIcon", "QLabel", {0, 140, 512, 48}},
    {"updateTitle", "QLabel", {0, 200, 512, 24}},
    {"updateDownloadButton", "QPushButton", {120, 370, 271, 32}},
    {"updateDescription", "QLabel", {84, 240, 344, 111}},
    {"updateContinue", "QLabel", {106, 673, 300, 24}},
    {"dInfo", "QLabel", {20, 340, 461, 241}},
    {"infoScreenBack", "QLabel", {128, 673, 256, 24}},
};

// Pins names, classes and positions together, since the style sheet and the window's code find
// widgets by the first two. The class name is compared exactly, so a plain QWidget in place of
// TitleBar fails.
TEST_F(FormTest, EveryPlacedWidgetHasItsNameClassAndGeometry)
{
    for (const Placement& p : kPlacements) {
        SCOPED_TRACE(p.name);
        QWidget* w = Find(p.name);
        ASSERT_NE(w, nullptr);
        EXPECT_STREQ(w->metaObject()->className(), p.className);
        EXPECT_EQ(w->geometry(), p.geometry);
    }
}

// The window is 514 x 770 and its canvas at most 512 x 768, which leaves two pixels each way for
// the border. The width is locked by equal minimum and maximum; the height has no upper limit.
TEST_F(FormTest, WindowIsFixedWidthAndFramedByOnePixel)
{
    EXPECT_EQ(window->objectName(), QStringLiteral("CompatWindowClass"));
    EXPECT_EQ(window->size(), QSize(514, 770));
    EXPECT_EQ(window->minimumWidth(), 514);
    EXPECT_EQ(window->maximumWidth(), 514);
    EXPECT_EQ(window->maximumHeight(), QWIDGETSIZE_MAX);
    EXPECT_EQ(ui.centralWidget->maximumSize(), QSize(512, 768));
    // Reads colour groups other than Active, so the form must set its colours for an inactive or
    // disabled window too.
    EXPECT_EQ(window->palette().color(QPalette::Inactive, QPalette::Window), QColor(0x32, 0x34, 0x36));
    EXPECT_EQ(window->palette().color(QPalette::Disabled, QPalette::Link), QColor(Qt::white));

    // Tries both directions: 700 is cut to the maximum and 400 raised to the minimum, each ending
    // at 514.
    window->resize(700, 770);
    EXPECT_EQ(window->width(), 514);
    window->resize(400, 770);
    EXPECT_EQ(window->width(), 514);

    // The canvas is 512 x 768; what the window has beyond it shows the window colour.
    Show();
    EXPECT_EQ(ui.centralWidget->size(), QSize(512, 768));
    // Samples the last column (513 of 0 to 513) and the last row (769 of 0 to 769), which lie
    // beyond the canvas, and one point inside the page for contrast.
    const QImage shot = window->grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(513, 300)), QColor(0x32, 0x34, 0x36)) << "right edge";
    EXPECT_EQ(QColor(shot.pixel(200, 769)), QColor(0x32, 0x34, 0x36)) << "bottom edge";
    EXPECT_EQ(QColor(shot.pixel(3, 300)), QColor(0x1c, 0x1e, 0x20)) << "page background";
}

TEST_F(FormTest, StacksStartOnTheirPagesAndThePageStackIsOnTop)
{
    const char* pages[] = {"splashScreen",       "testingScreen", "resultsScreen",
                           "networkErrorScreen", "updateScreen",  "infoScreen"};
    ASSERT_EQ(ui.contentAreaStack->count(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(ui.contentAreaStack->widget(i)->objectName(), QString::fromLatin1(pages[i]));
    // Index 4 is updateScreen, so the form opens on the update page unless code selects another.
    EXPECT_EQ(ui.contentAreaStack->currentIndex(), 4);
    EXPECT_EQ(ui.titleBarStack->currentWidget(), ui.titleBarEmptyPage);
    EXPECT_EQ(ui.titleBarStack->widget(1), ui.titleBarGoBackPage);
    EXPECT_EQ(ui.callToActionStack->currentWidget(), ui.ctaOrderVeskPage);
    EXPECT_EQ(ui.callToActionStack->widget(1), ui.ctaOrderVeskAndPcPage);

    // Raised in the order overlay, title bar, page stack: the last child is drawn on top.
    QList<QWidget*> order;
    // Qt keeps child widgets in stacking order, and raising one moves it to the end of the list.
    // The cast drops children that are not widgets.
    for (QObject* child : ui.centralWidget->children())
        if (auto* w = qobject_cast<QWidget*>(child))
            order.append(w);
    ASSERT_EQ(order.size(), 3);
    EXPECT_EQ(order[0], ui.fadeOverlay);
    EXPECT_EQ(order[1], ui.titleBar);
    EXPECT_EQ(order[2], ui.contentAreaStack);
}

// Pins the order of the items from top to bottom, including the separator lines between the rows.
TEST_F(FormTest, ResultsPageLayoutsHoldTheirItemsInOrder)
{
    // An item without a widget, such as the stretch at the end of the list, is written as
    // "<spacer>" so that its position is checked as well.
    auto names = [](QLayout* layout) {
        QStringList out;
        for (int i = 0; i < layout->count(); ++i) {
            QWidget* w = layout->itemAt(i)->widget();
            out << (w ? w->objectName() : QStringLiteral("<spacer>"));
        }
        return out;
    };
    ASSERT_EQ(ui.resultsScreen->layout(), ui.verticalLayout_22);
    EXPECT_EQ(names(ui.verticalLayout_22),
              QStringList({"resultsStatusIcon", "resultsStatusSummary", "resultsDescription", "callToActionStack",
                           "line", "scrollArea", "line_6", "saveResult"}));
    EXPECT_EQ(ui.verticalLayout_22->spacing(), 0);
    EXPECT_EQ(ui.scrollArea->widget(), ui.resultsScrollArea);
    EXPECT_EQ(names(ui.verticalLayout_2),
              QStringList({"processorResult", "line_2", "memoryResult", "line_3", "graphicsCardResult", "line_4",
                           "operatingSystemResult", "line_5", "usbResult", "<spacer>"}));
    // 324 where the page has room; down to two rows when the summary and description
    // above need more (the list scrolls, and nothing is pushed under the save bar).
    EXPECT_EQ(ui.scrollArea->minimumHeight(), 129);
    EXPECT_EQ(ui.scrollArea->maximumHeight(), 324);
    EXPECT_TRUE(ui.scrollArea->widgetResizable());
    EXPECT_EQ(ui.processorResult->minimumHeight(), 64);
    EXPECT_EQ(ui.callToActionStack->minimumHeight(), 90);
    EXPECT_EQ(ui.resultsDescription->textFormat(), Qt::RichText);
    // Lets the label open a clicked link itself, so no slot has to handle it.
    EXPECT_TRUE(ui.resultsDescription->openExternalLinks());
    EXPECT_EQ(ui.resultsDescription->palette().color(QPalette::Active, QPalette::Window), QColor(0x1c, 0x1e, 0x20));
}

// Text that reads as the catalogue has it proves that the catalogue was in use during setup.
// Widgets that show only an image must stay without text, or it would be drawn along with the
// picture.
TEST_F(FormTest, FormTextsComeFromTheCatalogueAndIconWidgetsHaveNone)
{
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Halvex Compatibility Check"));
    EXPECT_NE(ui.splashCopyright->text(), QStringLiteral("Copyright Notice."));
    EXPECT_TRUE(ui.splashCopyright->text().contains(QStringLiteral("Halvex")));
    EXPECT_EQ(ui.splashStartButton->text(), QStringLiteral("Start"));
    EXPECT_EQ(ui.orderVeskBelowSpecButton->text(), QStringLiteral("Order Halvex Vesk"));
    EXPECT_TRUE(ui.splashSendMySystemCheckbox->isChecked());
    for (QLabel* label : {ui.windowTitle, ui.splashLogo, ui.resultsStatusIcon, ui.netErrorStatusIcon, ui.dInfo})
        EXPECT_TRUE(label->text().isEmpty()) << label->objectName().toStdString();
    for (QAbstractButton* button :
         {static_cast<QAbstractButton*>(ui.closeButton), static_cast<QAbstractButton*>(ui.minimizeButton),
          static_cast<QAbstractButton*>(ui.titleBarGoBackButton),
          static_cast<QAbstractButton*>(ui.splashSendMySystemCheckbox)})
        EXPECT_TRUE(button->text().isEmpty()) << button->objectName().toStdString();
    EXPECT_FALSE(ui.splashLogo->pixmap(Qt::ReturnByValue).isNull());
    // Compares the picture's own size, so a scaled or exchanged image is noticed even if the label
    // keeps its geometry.
    EXPECT_EQ(ui.dInfo->pixmap(Qt::ReturnByValue).size(), QSize(465, 240));
    EXPECT_EQ(ui.netErrorStatusIcon->pixmap(Qt::ReturnByValue).size(), QSize(56, 44));
    EXPECT_EQ(ui.saveResultButton->iconSize(), QSize(24, 24));
    EXPECT_FALSE(ui.retryButton->icon().isNull());
}

// Sets results on a single row one after another and judges the icon by colour. This shows that
// the style sheet is applied again whenever the property changes, not just on first display.
TEST_F(FormTest, ResultPropertyPicksTheRowIcon)
{
    ui.contentAreaStack->setCurrentWidget(ui.resultsScreen);
    Show();
    QLabel* icon = ui.processorResult->findChild<QLabel*>(QStringLiteral("ResultIcon"));
    ASSERT_NE(icon, nullptr);
    struct Case {
        int result;
        QColor colour;  // invalid: no icon at all
    };
    // The two values without an icon come after the others, so the amber icon of the case before
    // must really disappear.
    const Case cases[] = {{2, kFailRed}, {0, kPassGreen}, {3, kUnknownAmber}, {7, QColor()}, {-1, QColor()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        ui.processorResult->SetResult(c.result);
        const QImage image = icon->grab().toImage();
        if (c.colour.isValid()) {
            // The colour has to cover more than a fifth of the label, which stray edge pixels
            // would not reach.
            EXPECT_GT(ColourShare(image, c.colour), 0.2);
        } else {
            // A share of 1.0 means that each pixel is the page background within a small
            // tolerance.
            EXPECT_EQ(ColourShare(image, QColor(0x1c, 0x1e, 0x20), 2), 1.0) << "nothing drawn";
        }
    }
}

// The verdict icon and the expand button sit on the title's line, whatever the platform's
// font metrics make of the row.
TEST_F(FormTest, RowIconAndExpandButtonShareTheTitlesLine)
{
    ui.contentAreaStack->setCurrentWidget(ui.resultsScreen);
    Show();
    for (ResultBox* row :
         {ui.graphicsCardResult, ui.processorResult, ui.usbResult, ui.memoryResult, ui.operatingSystemResult}) {
        SCOPED_TRACE(row->objectName().toStdString());
        row->SetResult(0);
        // Lets pending layout work finish, as setting a result may change the row and positions
        // read too early would be the old ones.
        QApplication::processEvents();
        // Gives the vertical middle of a part in the row's coordinates, however deeply it is
        // nested. For a missing part it returns -1000, far outside the tolerance, so the check
        // fails without using a null pointer.
        const auto centreY = [row](const char* name) {
            const QWidget* w = row->findChild<QWidget*>(QString::fromLatin1(name));
            return w ? w->mapTo(row, w->rect().center()).y() : -1000;
        };
        const QLabel* titleLabel = row->findChild<QLabel*>(QStringLiteral("ResultTitle"));
        ASSERT_NE(titleLabel, nullptr);
        // The first line's middle, not the label's: the label may be taller than its text.
        const int line = titleLabel->mapTo(row, QPoint(0, 0)).y() + titleLabel->fontMetrics().height() / 2;
        EXPECT_NEAR(centreY("ResultIcon"), line, 3);
        EXPECT_NEAR(centreY("ExpandResultsButton"), line, 3);
    }
}

// Compares the button before, during and after expansion. Setting a result must also close the row
// again, which the last comparison shows.
TEST_F(FormTest, ExpandedPropertySwapsTheExpandButtonImage)
{
    ui.contentAreaStack->setCurrentWidget(ui.resultsScreen);
    Show();
    auto* button = ui.memoryResult->findChild<QPushButton*>(QStringLiteral("ExpandResultsButton"));
    ASSERT_NE(button, nullptr);
    const QImage collapsed = button->grab().toImage();
    // The row starts closed, so one toggle opens it.
    ui.memoryResult->ToggleExpand();
    const QImage expanded = button->grab().toImage();
    EXPECT_NE(collapsed, expanded);
    // The open state's chevron is white, the closed one grey.
    EXPECT_GT(ColourShare(expanded, Qt::white, 30), ColourShare(collapsed, Qt::white, 30));
    ui.memoryResult->SetResult(CompatResult::PASS);
    EXPECT_EQ(button->grab().toImage(), collapsed);
}

TEST_F(FormTest, HoverSwapsTheTitleBarButtonImagesOnly)
{
    // The back button and the start button lie on pages that are not current after setup; both
    // pages must be selected for the mouse to reach them.
    ui.titleBarStack->setCurrentWidget(ui.titleBarGoBackPage);
    ui.contentAreaStack->setCurrentWidget(ui.splashScreen);
    Show();
    for (QPushButton* button : {ui.closeButton, ui.minimizeButton, ui.titleBarGoBackButton, ui.splashStartButton}) {
        SCOPED_TRACE(button->objectName().toStdString());
        // Moves the pointer away from all four buttons first, so the plain image is not taken
        // while a hover from the previous round lasts.
        QTest::mouseMove(window.get(), QPoint(300, 700));
        QApplication::processEvents();
        const QImage normal = button->grab().toImage();
        QTest::mouseMove(button, button->rect().center());
        QApplication::processEvents();
        // Without this check a pointer that never arrived would give two equal images, and the
        // start button would pass for the wrong reason.
        ASSERT_TRUE(button->underMouse());
        const QImage hovered = button->grab().toImage();
        if (button == ui.splashStartButton)
            EXPECT_EQ(normal, hovered);
        else
            EXPECT_NE(normal, hovered);
        if (button == ui.closeButton) {
            // The red must fill more than half of the button, so it has to be the hover background
            // and not just a coloured cross.
            EXPECT_GT(ColourShare(hovered, kCloseHoverRed, 10), 0.5);
        }
    }
}

}  // namespace
