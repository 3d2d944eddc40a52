#include "MainWindowTestSupport.h"

#include "support/Screenshots.h"
#include "widgets/KQSplitSubview.h"
#include "widgets/KQSplitView.h"

#include <QDir>
#include <QTest>

using namespace vorn;
using namespace vorn::test;

namespace {

using Reply = app::VornStdAppDelegate::TerminateReply;

// The scripts beside the settings over the log, as the user drags their dividers.
struct MainWindowLayout : MainWindowFixture {
    void launchShowingScripts() {
        launchWindow();
        window().resize(1000, 640);
        window().selectTab(app::MainWindow::kContentTab);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
        QTest::qWait(20);
    }
    // Quits as the user does and launches again over the same settings and store.
    void relaunch() {
        ASSERT_EQ(delegate->applicationShouldTerminate(), Reply::Now);
        quitDelegate();
        launchShowingScripts();
    }
    widgets::KQSplitView& columns() { return window().contentSplitView(); }
    widgets::KQSplitView& rows() { return window().contentPageSplitView(); }
    int scriptsWidth() { return columns().subviewAtPosition(0)->width(); }
    int settingsHeight() { return window().settingsSubview().height(); }

    // Presses on the middle of the divider, moves by `by` in three steps and lets go.
    static void drag(widgets::KQSplitView& view, QPoint by) {
        const QPoint from = view.dividerRect(0).center();
        QTest::mousePress(&view, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 3; ++step)
            QTest::mouseMove(&view, from + by * step / 3);
        QTest::mouseRelease(&view, Qt::LeftButton, {}, from + by);
    }
    static Qt::CursorShape cursorOverDivider(widgets::KQSplitView& view) {
        QWidget* under = view.childAt(view.dividerRect(0).center());
        return (under ? under : &view)->cursor().shape();
    }
    void screenshot(const QString& name) {
        const QString folder =
            qEnvironmentVariable("VORN_BUILD_DIR") + QStringLiteral("/screenshots");
        ASSERT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(window().grab().save(folder + u'/' + name)) << name.toStdString();
    }
};

} // namespace

TEST_F(MainWindowLayout, EachDividerDragsUnderItsResizeCursorAndTheLayoutComesBackAtLaunch) {
    launchShowingScripts();
    EXPECT_EQ(cursorOverDivider(columns()), Qt::SplitHCursor);
    EXPECT_EQ(cursorOverDivider(rows()), Qt::SplitVCursor);
    screenshot(QStringLiteral("main-window-dividers.png"));

    const int scripts = scriptsWidth();
    drag(columns(), {60, 0});
    EXPECT_EQ(scriptsWidth(), scripts + 60);
    const int settings = settingsHeight();
    drag(rows(), {0, 50});
    EXPECT_EQ(settingsHeight(), settings + 50);
    EXPECT_EQ(scriptsWidth(), scripts + 60) << "the other divider stays";

    relaunch();
    EXPECT_EQ(scriptsWidth(), scripts + 60);
    EXPECT_EQ(settingsHeight(), settings + 50);
    EXPECT_FALSE(window().settingsSubview().isCollapsed());
    EXPECT_TRUE(saveLightAndDarkScreenshots(window(), QStringLiteral("main-window-restored")));
}

TEST_F(MainWindowLayout, SettingsCollapsedByADoubleClickStayCollapsedAtTheNextLaunch) {
    launchShowingScripts();
    drag(columns(), {-40, 0});
    const int scripts = scriptsWidth();
    // The settings are the smaller of the two and the log can't collapse.
    QTest::mouseDClick(&rows(), Qt::LeftButton, {}, rows().dividerRect(0).center());
    ASSERT_TRUE(window().settingsSubview().isCollapsed());

    relaunch();
    EXPECT_TRUE(window().settingsSubview().isCollapsed());
    EXPECT_EQ(scriptsWidth(), scripts);
    EXPECT_EQ(rows().subviewAtPosition(1)->height(), rows().height() - rows().dividerThickness())
        << "the log takes all but the divider";

    // Opened again by a double click, the settings get back the share they had.
    QTest::mouseDClick(&rows(), Qt::LeftButton, {}, rows().dividerRect(0).center());
    EXPECT_FALSE(window().settingsSubview().isCollapsed());
    EXPECT_GT(settingsHeight(), 100);
}
