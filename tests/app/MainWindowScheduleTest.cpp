#include "MainWindowTestSupport.h"
#include "StandInStatusService.h"

#include "app/panes/ScriptsPane.h"
#include "app/prefs/PrefsController.h"
#include "core/ipc/BusNames.h"
#include "support/ProcessSignal.h"
#include "support/StoppedProcess.h"
#include "support/Screenshots.h"
#include "support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <csignal>

using namespace vorn;
using namespace vorn::test;

namespace {

// How long the event loop takes to run a timer that is due at once.
qint64 eventLoopDelayMs() {
    bool fired = false;
    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(0, [&] { fired = true; });
    while (!fired)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return clock.elapsed();
}

using MainWindowSchedule = MainWindowFixture;

} // namespace

TEST_F(MainWindowSchedule, TheSchedulePageFollowsTheDaemonWithoutWaitingOnIt) {
    StandInStatusService status;
    ASSERT_TRUE(status.isReady());
    launchWindow();
    window().scriptsPane().selectRow(app::ScriptsPane::kScheduleRow);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window().selectedTab() == QStringLiteral("Schedule"); }, 30000));
    EXPECT_EQ(window().selectedTab(), QStringLiteral("Schedule"));
    // The daemon was asked to read the store again before the schedules were shown.
    EXPECT_TRUE(monitor->argumentsOf(QStringLiteral("refreshStoreAtPath")).contains(storePath()));

    // A daemon that doesn't answer holds neither the window nor the page.
    status.stop();
    QTimer::singleShot(0, delegate.get(), [this] { delegate->reloadSchedulePane(); });
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 1500)
        EXPECT_LT(eventLoopDelayMs(), 500);
    EXPECT_EQ(window().selectedTab(), QStringLiteral("Schedule"));

    // Once the daemon is gone the page says so.
    status.end();
    delegate->reloadSchedulePane();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window().selectedTab() == QStringLiteral("NoVornd"); },
                                30000));
    EXPECT_EQ(window().selectedTab(), QStringLiteral("NoVornd"));

    // Away from the schedules nothing is asked.
    window().selectTab(QStringLiteral("Content"));
    delegate->reloadSchedulePane();
    QTest::qWait(50);
    EXPECT_EQ(window().selectedTab(), QStringLiteral("Content"));
}

TEST_F(MainWindowSchedule, WithoutTheHelperTheSchedulePageOpensTheHelperPreferences) {
    launchWindow();
    window().scriptsPane().selectRow(app::ScriptsPane::kScheduleRow);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window().selectedTab() == QStringLiteral("NoVornd"); }, 30000));
    auto* open = window().findChild<QPushButton*>(QStringLiteral("openHelperPrefs"));
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(open->isVisible());
    EXPECT_TRUE(saveLightAndDarkScreenshots(window(), QStringLiteral("main-window-no-helper")));

    // From the keyboard: the button takes the focus and the space bar presses it.
    open->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(open->hasFocus());
    QTest::keyClick(open, Qt::Key_Space);
    app::PrefsController& prefs = delegate->prefs();
    ASSERT_NE(prefs.prefsWindow(), nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(prefs.prefsWindow()));
    EXPECT_EQ(prefs.currentPane(), app::PrefsController::Pane::Helper);
}

// The bus itself stops answering: the page is asked for again without the window waiting on
// the bus, and stays as it was.
TEST_F(MainWindowSchedule, TheSchedulePageWaitsOnNoBus) {
    launchWindow();
    window().scriptsPane().selectRow(app::ScriptsPane::kScheduleRow);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window().selectedTab() == QStringLiteral("NoVornd"); }, 5000));

    const pid_t bus = TestEnvironment::systemBusPid();
    ASSERT_TRUE(stopProcess(bus));
    QTimer::singleShot(0, delegate.get(), [this] { delegate->reloadSchedulePane(); });
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 1500)
        EXPECT_LT(eventLoopDelayMs(), 500);
    signalProcess(bus, SIGCONT);
    EXPECT_EQ(window().selectedTab(), QStringLiteral("NoVornd"));
}
