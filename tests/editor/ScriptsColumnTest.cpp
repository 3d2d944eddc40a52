#include "EditorTestSupport.h"

#include "app/window/MainWindow.h"
#include "support/Screenshots.h"
#include "widgets/WidgetPixels.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::test;

namespace {

// The application as launched on a desktop: the window shown at its own size.
class ScriptsColumn : public ScriptsListFixture {
protected:
    void SetUp() override {
        ScriptsListFixture::SetUp();
        window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    }
    // Whether the scripts list is on screen with room for its names.
    bool listShown() {
        return view().isVisible() && view().visibleRegion().boundingRect().width() >= 150 &&
               view().visibleRegion().boundingRect().height() >= 100;
    }
    void clickRow(int row) {
        const QRect rect = view().visualRect(source().index(row, 0));
        QTest::mouseClick(view().viewport(), Qt::LeftButton, {}, rect.center());
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST_F(ScriptsColumn, TheListStandsBesideEveryPaneFromLaunchOn) {
    ASSERT_EQ(window().selectedTab(), app::MainWindow::kSummaryTab);
    EXPECT_TRUE(listShown());

    struct Step {
        int row;
        QStringList tabs;
    } steps[] = {
        {editor::ScriptsDataSource::kScheduleRow,
         {app::MainWindow::kScheduleTab, app::MainWindow::kNoVorndTab}},
        {editor::ScriptsDataSource::kSummaryRow, {app::MainWindow::kSummaryTab}},
        {source().rowForRunScript(firstScript()), {app::MainWindow::kContentTab}},
        {editor::ScriptsDataSource::kSummaryRow, {app::MainWindow::kSummaryTab}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.row);
        clickRow(step.row);
        // The schedule's page is chosen once the daemon answered, or was found absent.
        EXPECT_TRUE(QTest::qWaitFor([&] { return step.tabs.contains(window().selectedTab()); }, 5000))
            << window().selectedTab().toStdString();
        EXPECT_TRUE(listShown());
    }

    saveLightAndDarkPictures(window(), QStringLiteral("main-window-summary"));
}

TEST_F(ScriptsColumn, ViewScriptsFromTheSummaryShowsTheFirstScriptsEditor) {
    addRunScript(QStringLiteral("Photos"));
    clickRow(editor::ScriptsDataSource::kSummaryRow);
    ASSERT_EQ(delegate->currentScript(), nullptr);
    QAction* scriptsItem = menuItem(app::Command::ShowScripts);
    ASSERT_NE(scriptsItem, nullptr);
    scriptsItem->trigger();
    EXPECT_EQ(window().selectedTab(), app::MainWindow::kContentTab);
    EXPECT_EQ(delegate->currentScript(), &firstScript());
    EXPECT_EQ(view().selectedRows(), QList<int>{source().rowForRunScript(firstScript())});
    EXPECT_TRUE(listShown());

    // With a script chosen, it stays the one shown.
    model::Script* photos = scriptNamed(QStringLiteral("Photos"));
    clickRow(source().rowForRunScript(*photos));
    scriptsItem->trigger();
    EXPECT_EQ(delegate->currentScript(), photos);
}

// The "Scripts" header is dimmed in the colours of the palette the window has, not the
// application's: under a dark palette set on the window it still stands out from its row.
TEST_F(ScriptsColumn, TheScriptsHeaderReadsInTheWindowsOwnPalette) {
    const struct {
        const char* look;
        QPalette palette;
    } looks[] = {{"light", QApplication::palette()}, {"dark", darkSchemePalette()}};
    for (const auto& look : looks) {
        SCOPED_TRACE(look.look);
        window().setPalette(look.palette);
        QCoreApplication::processEvents();
        const QImage image = view().viewport()->grab().toImage();
        const QRect header =
            view().visualRect(source().index(editor::ScriptsDataSource::kScriptsHeaderRow, 0));
        const QColor background = image.pixelColor(header.left() + 1, header.top() + 1);
        EXPECT_TRUE(widgets::test::near(background, look.palette.color(QPalette::Base), 8))
            << background.name().toStdString();
        // Before, the dark window drew it in the light palette's grey: hardly there at all.
        EXPECT_GE(widgets::test::strongestContrast(image, header, background), 3.0);
    }
    window().setPalette(QPalette());
}
