#include "PrefsFixture.h"

#include "app/daemon/VorndController.h"
#include "app/panes/SummaryPane.h"
#include "core/ipc/BusNames.h"
#include "core/ipc/RemoteService.h"
#include "core/util/Paths.h"
#include "support/EventLoopGaps.h"
#include "support/ProcessSignal.h"
#include "support/Skip.h"
#include "support/StoppedProcess.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <cstdio>

using namespace vorn;
using namespace vorn::test;
using Pane = app::PrefsController::Pane;

namespace {

// A summary pane that counts how often its notice asking for the helper was dropped.
class CountingSummaryPane : public app::SummaryPane {
public:
    explicit CountingSummaryPane(int& drops) : drops_(drops) {}
    ~CountingSummaryPane() override { delete label_.data(); }
    QWidget* widget() override { return label_; }
    void populateItems() override {}
    void addItem(int, const QString&, const QString&) override {}
    void removeUpdateHelperWarning() override { ++drops_; }

private:
    int& drops_;
    QPointer<QLabel> label_ = new QLabel;
};

// The Helper pane over the real daemon: installed by the real vornd that the pkexec stand-in
// runs, started by the systemctl stand-in, asked on the tests' private system bus.
class DaemonControl : public PrefsFixture {
protected:
    void SetUp() override {
        VORN_SKIP_UNLESS_ROOT();
        PrefsFixture::SetUp();
        // The real daemon serves its monitor itself.
        monitor.reset();
        prefs().showVorndPrefsAction();
    }
    app::ApplicationParts applicationParts() override {
        app::ApplicationParts parts;
        parts.panes.summary = [this](app::AppShell&) {
            return std::make_unique<CountingSummaryPane>(helperWarningDrops);
        };
        return parts;
    }

    QString statusText() { return paneChild<QLabel>(Pane::Helper, "vorndStatus").text(); }
    QString versionText() { return paneChild<QLabel>(Pane::Helper, "vorndVersion").text(); }
    QPushButton& firstButton() { return paneChild<QPushButton>(Pane::Helper, "installVornd"); }
    QPushButton& reinstallButton() {
        return paneChild<QPushButton>(Pane::Helper, "reinstallVornd");
    }
    QCheckBox& wakeBox() { return paneChild<QCheckBox>(Pane::Helper, "wakeOnSchedule"); }

    // Clicks the pane's first button and waits until the change has been put to the user.
    void clickAndAwaitAlert(QPushButton& button) {
        const size_t before = alerts.shown.size();
        QTest::mouseClick(&button, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return alerts.shown.size() > before; }, 60000));
    }
    bool paneShowsInstalled() {
        return statusText() == QLatin1String("Helper is installed and up to date") &&
               versionText() == app::VorndController::kExpectedVorndVersion &&
               firstButton().text() == QLatin1String("Remove");
    }
    static std::optional<bool> daemonWakeSwitch() {
        ipc::RemoteService status({ipc::BusKind::System, ipc::kVorndStatusService,
                                   ipc::kVorndStatusPath, ipc::kVorndStatusInterface},
                                  5000);
        const ipc::Reply<bool> wake = status.callFor<bool>(QStringLiteral("wakeOnSchedule"));
        if (!wake.ok()) return std::nullopt;
        return wake.value();
    }
    int helperWarningDrops = 0;

    void install() {
        clickAndAwaitAlert(firstButton());
        ASSERT_EQ(alerts.titles().constLast(), QStringLiteral("Helper installed"))
            << alerts.shown.back().text.toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return paneShowsInstalled(); }, 10000));
    }
};

} // namespace

TEST_F(DaemonControl, InstallFromTheHelperPaneShowsTheRunningDaemonAndRemoveTakesItAway) {
    EXPECT_EQ(statusText(), QStringLiteral("Not installed"));
    EXPECT_EQ(versionText(), QStringLiteral("n/a"));
    EXPECT_EQ(firstButton().text(), QStringLiteral("Install"));
    EXPECT_EQ(firstButton().toolTip(), QStringLiteral("Installs the Vorn helper application."));
    EXPECT_FALSE(reinstallButton().isEnabled());
    EXPECT_FALSE(wakeBox().isEnabled());

    install();
    EXPECT_TRUE(QFileInfo::exists(paths::installedDaemonExecutable()));
    EXPECT_TRUE(app::VorndController::vorndIsInstalled());
    EXPECT_EQ(QFileInfo(paths::installedDaemonExecutable()).size(),
              QFileInfo(paths::daemonExecutable()).size());
    EXPECT_NE(daemonPid(), 0);
    EXPECT_EQ(firstButton().toolTip(), QStringLiteral("Removes the Vorn helper application."));
    EXPECT_TRUE(reinstallButton().isEnabled());
    EXPECT_TRUE(wakeBox().isEnabled());
    EXPECT_EQ(helperWarningDrops, 1) << "the summary's notice asking for the helper went";
    saveScreenshot(QStringLiteral("prefs-helper.png"));

    clickAndAwaitAlert(firstButton());
    EXPECT_EQ(alerts.titles().constLast(), QStringLiteral("Helper removed"));
    EXPECT_FALSE(QFileInfo::exists(paths::installedDaemonExecutable()));
    EXPECT_FALSE(app::VorndController::vorndIsInstalled());
    EXPECT_EQ(daemonPid(), 0) << "systemd was told to stop it";
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return statusText() == QLatin1String("Not installed"); }, 10000));
    EXPECT_EQ(firstButton().text(), QStringLiteral("Install"));

    // The install tree's daemon ran as root, once with each flag.
    const QString daemon = paths::daemonExecutable();
    EXPECT_EQ(pkexecCalls(), (QList<QStringList>{{daemon, QStringLiteral("--install")},
                                                 {daemon, QStringLiteral("--remove")}}));
}

TEST_F(DaemonControl, ARefusedPromptReportsTheFailureAtOnceAndInstallsNothing) {
    const QString terminal = QStringLiteral("sudo %1 --install").arg(paths::daemonExecutable());
    const struct {
        int status;
        QByteArray complaint; // what pkexec says on its standard error
        const char* reason;
        bool toTerminal;
    } refusals[] = {
        {126, {}, "The administrator prompt was dismissed", false},
        {127, "Error executing command as another user: Not authorized", "Not authorized to run",
         false},
        // Nobody could ask for the password: the user is given the command for a terminal.
        {127, "Error executing command as another user: No authentication agent found.",
         "No authentication agent is running to ask for the administrator's password", true},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.reason);
        standInPkexec("echo '" + refusal.complaint + "' >&2", refusal.status);
        clickAndAwaitAlert(firstButton());
        ASSERT_EQ(alerts.titles().constLast(), QStringLiteral("Helper installation failed"));
        // The prompt's own reason: not the generic text that ends ten seconds of checks.
        EXPECT_TRUE(alerts.shown.back().text.startsWith(QLatin1String(refusal.reason)))
            << alerts.shown.back().text.toStdString();
        EXPECT_EQ(alerts.shown.back().text.endsWith(terminal), refusal.toTerminal)
            << alerts.shown.back().text.toStdString();
        EXPECT_FALSE(app::VorndController::vorndIsInstalled());
        EXPECT_TRUE(firstButton().isEnabled());
    }
    EXPECT_TRUE(systemctlCalls().isEmpty());
}

TEST_F(DaemonControl, TheWindowAnswersWhileThePromptWaitsAndWhileTheDaemonIsStopped) {
    // An administrator who takes three seconds over the prompt.
    standInPkexec("sleep 3");
    {
        EventLoopGaps gaps;
        install();
        gaps.stop();
        EXPECT_LT(gaps.longestMs(), 500) << "the window waited on pkexec or the daemon";
    }

    // A daemon that stops answering changes nothing the pane shows: a timeout is no news.
    const pid_t daemon = daemonPid();
    ASSERT_NE(daemon, 0);
    QTest::mouseClick(&wakeBox(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return daemonWakeSwitch() == true; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return wakeBox().isChecked(); }, 10000));
    ASSERT_TRUE(stopProcess(daemon));
    {
        EventLoopGaps gaps;
        QTest::qWait(3500); // seven polls, three of them left unanswered past their second
        gaps.stop();
        EXPECT_LT(gaps.longestMs(), 500) << "the window waited on the stopped daemon";
    }
    EXPECT_TRUE(paneShowsInstalled());
    EXPECT_TRUE(wakeBox().isChecked());
    EXPECT_TRUE(wakeBox().isEnabled());
    signalProcess(daemon, SIGCONT);
}

TEST_F(DaemonControl, TheWakeSwitchRoundTripsThroughTheStatusService) {
    install();
    ASSERT_EQ(daemonWakeSwitch(), false);
    app::VorndController& daemon = delegate->vorndController();
    for (const bool wake : {true, false}) {
        SCOPED_TRACE(wake);
        QTest::mouseClick(&wakeBox(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return daemonWakeSwitch() == wake; }, 10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return daemon.wakeOnSchedule() == wake; }, 10000));
        EXPECT_EQ(wakeBox().isChecked(), wake);
    }

    // Set by someone else, the daemon's switch shows in the pane at the next poll.
    ipc::RemoteService status({ipc::BusKind::System, ipc::kVorndStatusService,
                               ipc::kVorndStatusPath, ipc::kVorndStatusInterface},
                              5000);
    ASSERT_TRUE(status.call(QStringLiteral("setWakeOnSchedule"), {true}).ok());
    ASSERT_TRUE(QTest::qWaitFor([&] { return wakeBox().isChecked(); }, 10000));
    EXPECT_TRUE(daemon.wakeOnSchedule());
}

TEST_F(DaemonControl, AnInstalledDaemonOfAnotherSizeOrWithoutItsUnitIsToldApart) {
    install();
    app::VorndController& daemon = delegate->vorndController();
    const QString installed = paths::installedDaemonExecutable();
    const QString unit = paths::systemdUnitFolder() + QStringLiteral("/org.vorn.vornd.service");

    // Another build of the daemon put in place of the running one's file (a running program's
    // file can't be written, only replaced).
    {
        const QString other = installed + QStringLiteral(".other");
        ASSERT_TRUE(QFile::copy(installed, other));
        QFile file(other);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("x");
        file.close();
        ASSERT_TRUE(::rename(QFile::encodeName(other).constData(),
                             QFile::encodeName(installed).constData()) == 0);
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return statusText() == QLatin1String("Helper is a different version"); }, 10000));
    EXPECT_FALSE(daemon.vorndIsRightVersion());
    EXPECT_EQ(versionText(), QStringLiteral("6.5.6"));

    // Without its unit it isn't installed at all.
    ASSERT_TRUE(QFile::rename(unit, unit + QStringLiteral(".away")));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return statusText() == QLatin1String("Not installed"); }, 10000));
    EXPECT_EQ(daemon.vorndStatus(), QStringLiteral("Helper is not installed"));
    ASSERT_TRUE(QFile::rename(unit + QStringLiteral(".away"), unit));

    // A daemon that has gone while its files stay: installed, but not the right version, and
    // its version unknown.
    const pid_t pid = daemonPid();
    ASSERT_TRUE(signalProcess(pid, SIGTERM));
    ASSERT_TRUE(QTest::qWaitFor([&] { return versionText() == QLatin1String("Unknown"); }, 10000));
    EXPECT_EQ(statusText(), QStringLiteral("Helper is a different version"));
    EXPECT_FALSE(daemon.state().answers);
}

TEST_F(DaemonControl, ADaemonSlowToAnswerIsWaitedForAndOneThatNeverDoesIsAFailure) {
    // Up three seconds after systemd was asked: found by one of the checks that follow.
    delayDaemonStart(3);
    install();

    // Reinstalled over the running one, the new daemon never comes up within the checks.
    delayDaemonStart(60);
    clickAndAwaitAlert(reinstallButton());
    EXPECT_EQ(alerts.titles().constLast(), QStringLiteral("Helper installation failed"));
    EXPECT_EQ(alerts.shown.back().text, QStringLiteral("Helper could not be installed."));
    const QString daemon = paths::daemonExecutable();
    EXPECT_EQ(pkexecCalls(), (QList<QStringList>{{daemon, QStringLiteral("--install")},
                                                 {daemon, QStringLiteral("--install")}}));
    EXPECT_TRUE(reinstallButton().isEnabled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return versionText() == QLatin1String("Unknown"); }, 10000));
}
