/*
 * Drives a ScheduleRunner through single passes, direct runs and its own thread, and judges it by
 * what it leaves behind: the event log of a shell script that stands in for the engine, the
 * recorded rtcwake calls and the files in the support folder. Runs need an application location,
 * so tests that expect one set it first. A pass returns only after its engines have ended, so the
 * log can be read right after it; with the thread, the tests wait for the log to grow.
 */
#include "SchedulerFixture.h"

#include "core/ipc/BusNames.h"
#include "daemon/monitor/MonitorService.h"
#include "daemon/status/VorndPrefs.h"

#include "support/Skip.h"
#include "support/SystemUsers.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

using namespace vorn;
using test::kNobody;
using test::nativePath;

namespace {

class ScheduleRunnerTest : public test::SchedulerFixture {
protected:
    void SetUp() override {
        SchedulerFixture::SetUp();
        store = makeStore(QStringLiteral("alice"));
    }
    // Registers the store and makes a runner whose application has registered itself.
    std::unique_ptr<daemon::ScheduleRunner> runnerOverTheStore() {
        registry->registerStore(store);
        auto runner = makeRunner();
        runner->setApplicationLocation(dir.path(), 0);
        return runner;
    }
    // A missing file and an empty one both read as an empty string; supportFileExists tells them
    // apart.
    QString fileText(const QString& name) const {
        QFile file(supportFolder + QLatin1Char('/') + name);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    bool supportFileExists(const QString& name) const {
        return QFileInfo::exists(supportFolder + QLatin1Char('/') + name);
    }
    // The two lines one finished run leaves in the event log, as writeEngine's script writes them:
    // the store and the script at the start, the script alone at the end.
    QStringList runOf(const QString& script) const {
        return {QStringLiteral("start %1 %2").arg(store, script), QStringLiteral("end ") + script};
    }

    QString store;
    // Read once per test, so that dates reckoned from it agree however long the test takes.
    const QDateTime now = QDateTime::currentDateTime();
};

// The arguments that set the hardware clock's alarm without suspending the machine. The time goes
// in whole seconds since 1970, so milliseconds are lost.
QStringList wakeCall(const QDateTime& wakeTime) {
    return {QStringLiteral("-m"), QStringLiteral("no"), QStringLiteral("-t"),
            QString::number(wakeTime.toSecsSinceEpoch())};
}
// This mode clears an alarm set earlier.
const QStringList kCancelCall = {QStringLiteral("-m"), QStringLiteral("disable")};

// Drops seconds and milliseconds, so 10:42:37.250 becomes 10:42:00.000. The date a pass answers
// with falls on the whole minute, and expected dates have to match it.
QDateTime onTheMinute(const QDateTime& time) {
    return time.addSecs(-time.time().second()).addMSecs(-time.time().msec());
}

} // namespace

TEST_F(ScheduleRunnerTest, WithNoStoreAPassAnswersAYearAheadAndWakesAMinuteBefore) {
    VORN_SKIP_UNLESS_ROOT();
    auto runner = makeRunner();
    runner->setApplicationLocation(dir.path(), 0);
    ASSERT_TRUE(daemon::VorndPrefs::setWakeBeforeScheduledRuns(true).ok());

    // The runner reads the clock itself, so its answer can only be held between two readings taken
    // around the call.
    const QDateTime before = QDateTime::currentDateTime();
    const QDateTime next = runner->runScriptsAsNeeded();
    const QDateTime after = QDateTime::currentDateTime();
    EXPECT_GE(next, before.addDays(365));
    EXPECT_LE(next, after.addDays(365));

    EXPECT_TRUE(runner->updateSystemWakeTimeForActivityDate(next).ok());
    const QDateTime wakeTime = next.addSecs(-60);
    EXPECT_EQ(rtcwakeCalls(), QList<QStringList>{wakeCall(wakeTime)});
    EXPECT_EQ(fileText(QStringLiteral("waketime.string")),
              wakeTime.toString(QStringLiteral("MM/dd/yy HH:mm:ss")));
    EXPECT_TRUE(events().isEmpty());
}

TEST_F(ScheduleRunnerTest, TheWakeUpFollowsTheFlagAndRtcwakeIsCalledOnlyWhenTheTimeChanges) {
    VORN_SKIP_UNLESS_ROOT();
    auto runner = makeRunner();
    const QDateTime first = onTheMinute(now.addDays(2));
    const QDateTime later = first.addSecs(3600);
    // Each step starts from what the one before left. With a first run at 10:00 the alarm is set
    // for 9:59; the same date again finds 9:59 kept and calls nothing; a run at 11:00 cancels and
    // sets 10:59. The run within the minute would need an alarm in the past, so none is set, and
    // there is nothing to cancel because the step before has done that.
    const struct {
        const char* step;
        bool wake;
        std::optional<QDateTime> date;
        QList<QStringList> calls;      // new calls of this step
        std::optional<QDateTime> kept; // the wake time in "waketime.string"
    } steps[] = {
        {"flag off: nothing to do", false, first, {}, {}},
        {"flag on: a minute before the run",
         true,
         first,
         {wakeCall(first.addSecs(-60))},
         first.addSecs(-60)},
        {"the same time again", true, first, {}, first.addSecs(-60)},
        {"a later run: cancelled and set anew",
         true,
         later,
         {kCancelCall, wakeCall(later.addSecs(-60))},
         later.addSecs(-60)},
        {"no date: cancelled", true, std::nullopt, {kCancelCall}, {}},
        {"a run within the minute: no wake time", true, onTheMinute(now).addSecs(30), {}, {}},
        {"flag on again", true, later, {wakeCall(later.addSecs(-60))}, later.addSecs(-60)},
        {"flag off: cancelled", false, later, {kCancelCall}, {}},
    };
    // The recorded calls pile up over the whole test, so each step looks only at those past the
    // count seen so far.
    qsizetype seen = 0;
    for (const auto& step : steps) {
        ASSERT_TRUE(daemon::VorndPrefs::setWakeBeforeScheduledRuns(step.wake).ok());
        EXPECT_TRUE(runner->updateSystemWakeTimeForActivityDate(step.date).ok());
        const QList<QStringList> calls = rtcwakeCalls();
        EXPECT_EQ(calls.mid(seen), step.calls) << step.step;
        seen = calls.size();
        // Where no wake time is kept, the file has to be gone, not merely empty.
        if (step.kept)
            EXPECT_EQ(fileText(QStringLiteral("waketime.string")),
                      step.kept->toString(QStringLiteral("MM/dd/yy HH:mm:ss")))
                << step.step;
        else
            EXPECT_FALSE(supportFileExists(QStringLiteral("waketime.string"))) << step.step;
    }
}

TEST_F(ScheduleRunnerTest, AFailedRtcwakeCachesNothingAndIsTriedAgainAtTheNextPass) {
    VORN_SKIP_UNLESS_ROOT();
    standIns.record(tools, QStringLiteral("rtcwake"), "echo 'no RTC' >&2\nexit 1\n");
    auto runner = makeRunner();
    ASSERT_TRUE(daemon::VorndPrefs::setWakeBeforeScheduledRuns(true).ok());
    const QDateTime next = onTheMinute(now.addDays(1));

    // A failing rtcwake does not make the update fail. Since no time is kept, the second update
    // finds nothing to compare with and calls again, where a kept time would have silenced it.
    EXPECT_TRUE(runner->updateSystemWakeTimeForActivityDate(next).ok());
    EXPECT_TRUE(runner->updateSystemWakeTimeForActivityDate(next).ok());
    EXPECT_EQ(rtcwakeCalls(),
              (QList<QStringList>{wakeCall(next.addSecs(-60)), wakeCall(next.addSecs(-60))}));
    EXPECT_FALSE(supportFileExists(QStringLiteral("waketime.string")));
    EXPECT_FALSE(runner->wakeTime().cachedWakeTime().has_value());

    // From here on rtcwake succeeds. The two calls recorded before stay, so the next one makes
    // three.
    standIns.record(tools, QStringLiteral("rtcwake"));
    EXPECT_TRUE(runner->updateSystemWakeTimeForActivityDate(next).ok());
    EXPECT_EQ(rtcwakeCalls().size(), 3);
    EXPECT_TRUE(supportFileExists(QStringLiteral("waketime.string")));
}

TEST_F(ScheduleRunnerTest, AWakeUpThatCantBeKeptInItsFileIsTakenBackReportedAndTriedAgain) {
    VORN_SKIP_UNLESS_ROOT();
    // A folder with something in it stands where the file goes: no file can take its place.
    dir.writeFile(QStringLiteral("support/waketime.string/in the way"), "x");
    auto runner = makeRunner();
    ASSERT_TRUE(daemon::VorndPrefs::setWakeBeforeScheduledRuns(true).ok());
    const QDateTime next = onTheMinute(now.addDays(1));

    // The alarm itself can be set, and only then does writing the file fail. It is cancelled again
    // because a restarted daemon learns of a standing alarm from that file and would know nothing
    // of this one.
    EXPECT_FALSE(runner->updateSystemWakeTimeForActivityDate(next).ok());
    EXPECT_EQ(rtcwakeCalls(), (QList<QStringList>{wakeCall(next.addSecs(-60)), kCancelCall}));
    EXPECT_FALSE(runner->wakeTime().cachedWakeTime().has_value());

    ASSERT_TRUE(QDir(supportFolder + QStringLiteral("/waketime.string")).removeRecursively());
    EXPECT_TRUE(runner->updateSystemWakeTimeForActivityDate(next).ok());
    EXPECT_EQ(rtcwakeCalls().size(), 3);
    EXPECT_EQ(rtcwakeCalls().last(), wakeCall(next.addSecs(-60)));
    EXPECT_EQ(fileText(QStringLiteral("waketime.string")),
              next.addSecs(-60).toString(QStringLiteral("MM/dd/yy HH:mm:ss")));
    EXPECT_EQ(runner->wakeTime().cachedWakeTime(), fileText(QStringLiteral("waketime.string")));
}

TEST_F(ScheduleRunnerTest,
       ARestartedDaemonCancelsTheWakeUpItNoLongerWantsAndKeepsItWhileThatFails) {
    VORN_SKIP_UNLESS_ROOT();
    const QString kept = QStringLiteral("03/11/27 09:59:00");
    // Written before the runner is made, as an earlier daemon would have left it. The runner gives
    // the text back unchanged as its cached wake time.
    dir.writeFile(QStringLiteral("support/waketime.string"), kept.toUtf8());
    standIns.record(tools, QStringLiteral("rtcwake"), "exit 1\n");
    auto runner = makeRunner();
    EXPECT_EQ(runner->wakeTime().cachedWakeTime(), kept);

    ASSERT_TRUE(daemon::VorndPrefs::setWakeBeforeScheduledRuns(true).ok());
    EXPECT_TRUE(runner->updateSystemWakeTimeForActivityDate(onTheMinute(now.addDays(1))).ok());
    // The old wake-up stands until it is cancelled: no other is set meanwhile.
    EXPECT_EQ(rtcwakeCalls(), QList<QStringList>{kCancelCall});
    EXPECT_EQ(fileText(QStringLiteral("waketime.string")), kept);

    standIns.record(tools, QStringLiteral("rtcwake"));
    // With the flag off no new alarm is wanted, so the one new call is the cancel. This time it
    // succeeds, and only now may the file go.
    ASSERT_TRUE(daemon::VorndPrefs::setWakeBeforeScheduledRuns(false).ok());
    EXPECT_TRUE(runner->updateSystemWakeTimeForActivityDate(onTheMinute(now.addDays(1))).ok());
    EXPECT_EQ(rtcwakeCalls(), (QList<QStringList>{kCancelCall, kCancelCall}));
    EXPECT_FALSE(supportFileExists(QStringLiteral("waketime.string")));
}

TEST_F(ScheduleRunnerTest, TwoDueScriptsRunOneAfterTheOtherWithAStoreReloadAfterEach) {
    VORN_SKIP_UNLESS_ROOT();
    // The pause makes a run last long enough that two engines running side by side would mix their
    // lines in the log.
    writeEngine(enginePath, "sleep 0.3\n");
    // Two scripts are overdue and have to run. Of the others, one is due in two hours and gives
    // the pass its answer, and one has no rule and counts for nothing.
    const QString first = addScript(store, QStringLiteral("Photos"), now.addSecs(-120));
    const QString second = addScript(store, QStringLiteral("Mail"), now.addSecs(-60));
    addScript(store, QStringLiteral("Later"), now.addSecs(7200));
    addScript(store, QStringLiteral("Unscheduled"), std::nullopt);
    auto runner = runnerOverTheStore();

    const QDateTime next = runner->runScriptsAsNeeded();

    const QStringList log = events();
    // Start, end and refresh for each of the two due scripts make six lines.
    ASSERT_EQ(log.size(), 6) << log.join(u'\n').toStdString();
    const QString refresh = QStringLiteral("refresh ") + store;
    // Either script may go first. A start line ends with the script's uuid, so the first line
    // tells which one did.
    const bool firstFirst = log.first().endsWith(first);
    EXPECT_EQ(log.mid(0, 2), runOf(firstFirst ? first : second));
    EXPECT_EQ(log[2], refresh);
    EXPECT_EQ(log.mid(3, 2), runOf(firstFirst ? second : first));
    EXPECT_EQ(log[5], refresh);
    // With now at 10:42:37 the third script's date is 12:42:37, and the answer is 12:42:00.
    EXPECT_EQ(next, onTheMinute(now.addSecs(7200)));
}

TEST_F(ScheduleRunnerTest, AnEngineThatLeavesNoRunRecordIsNotStartedAgainInTheNextPass) {
    VORN_SKIP_UNLESS_ROOT();
    const QString script = addScript(store, QStringLiteral("Photos"), now.addSecs(-120));
    auto runner = runnerOverTheStore();

    runner->runScriptsAsNeeded();
    runner->runScriptsAsNeeded();
    runner->runScriptsAsNeeded();

    const QStringList log = events();
    // Start, end and one refresh, all from the first pass.
    ASSERT_EQ(log.size(), 3) << log.join(u'\n').toStdString();
    EXPECT_EQ(log.mid(0, 2), runOf(script));
}

TEST_F(ScheduleRunnerTest, AScriptAnnouncedAsRunningThroughTheMonitorServiceIsNotStarted) {
    VORN_SKIP_UNLESS_ROOT();
    const QString running = addScript(store, QStringLiteral("Photos"), now.addSecs(-120));
    auto runner = runnerOverTheStore();
    auto service = daemon::MonitorService::start(*monitor, monitorRegistry, monitorApplication);
    ASSERT_TRUE(service.ok()) << service.error().toString().toStdString();
    QCoreApplication::processEvents();

    // This process stands for the engine the application started.
    QDBusConnection client =
        QDBusConnection::connectToBus(QDBusConnection::SystemBus, QStringLiteral("application"));
    QDBusMessage call = QDBusMessage::createMethodCall(
        ipc::kVorndMonitorService, ipc::kVorndMonitorPath, ipc::kVorndMonitorInterface,
        ipc::kEnginePidRunningScriptMethod);
    // The process id is the test's own, so it belongs to a process that lives as long as the test.
    // It is sent as a plain int, which Qt passes on as a 32-bit D-Bus integer.
    call.setArguments({int(::getpid()), running});
    const QDBusMessage reply = client.call(call, QDBus::Block, 10000);
    ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();

    // A pass and a direct start are both tried, as both have to heed the announcement. The log
    // stays wholly empty, so no reload took place either.
    runner->runScriptsAsNeeded();
    runner->runScript(running, store, 0);
    EXPECT_TRUE(events().isEmpty()) << events().join(u'\n').toStdString();
    QDBusConnection::disconnectFromBus(QStringLiteral("application"));
}

TEST_F(ScheduleRunnerTest, ALocationRegisteredByAUserNeverGetsThatUsersProgramRun) {
    VORN_SKIP_UNLESS_ROOT();
    const QString script = addScript(store, QStringLiteral("Photos"), now.addSecs(-120));
    registry->registerStore(store);
    auto runner = makeRunner();

    // The user's own "application", with an engine everywhere one might look for it.
    const QString home = dir.makeFolder(QStringLiteral("home"));
    const QString marker = dir.filePath(QStringLiteral("home/ran"));
    for (const char* place : {"vorn-engine", "libexec/vorn/vorn-engine", "bin/vorn-engine"}) {
        // Each of these programs would create the marker if it were started, so one check at the
        // end covers all the places.
        const QString program = dir.writeFile(QStringLiteral("home/") + QLatin1String(place),
                                              "#!/bin/sh\ntouch '" + nativePath(marker) + "'\n");
        ::chmod(nativePath(program).constData(), 0755);
    }
    // The whole tree goes to the user who registers it below, so nothing in it belongs to root.
    ASSERT_EQ(::system(("chown -R 65534:65534 '" + nativePath(home) + "'").constData()), 0);
    // The location only tells the runner that an application is there. The engine it starts is the
    // one named in its options, which lies outside this folder.
    runner->setApplicationLocation(home, kNobody);

    runner->runScriptsAsNeeded();

    // Only the run's own two lines are compared; the refresh after them is left out.
    EXPECT_EQ(events().mid(0, 2), runOf(script));
    EXPECT_FALSE(QFileInfo::exists(marker));
    EXPECT_EQ(runner->applicationLocation(), home);
    EXPECT_EQ(fileText(QStringLiteral("VornApplicationPath")), home);
}

TEST_F(ScheduleRunnerTest, AnEngineOthersCouldChangeIsNeverStartedAndRunsWaitForTheApplication) {
    VORN_SKIP_UNLESS_ROOT();
    const QString script = addScript(store, QStringLiteral("Photos"), now.addSecs(-120));
    const QString folder = QFileInfo(enginePath).absolutePath();
    // Each case spoils one thing about the engine and puts it back, so that a refusal has a single
    // cause and the next case begins with an engine that may be started.
    const struct {
        const char* change;
        std::function<void()> make;
        std::function<void()> undo;
    } cases[] = {
        {"the engine belongs to a user",
         [&] { ::chown(nativePath(enginePath).constData(), kNobody, kNobody); },
         [&] { ::chown(nativePath(enginePath).constData(), 0, 0); }},
        {"anyone may write the engine", [&] { ::chmod(nativePath(enginePath).constData(), 0777); },
         [&] { ::chmod(nativePath(enginePath).constData(), 0755); }},
        {"its folder belongs to a user",
         [&] { ::chown(nativePath(folder).constData(), kNobody, kNobody); },
         [&] { ::chown(nativePath(folder).constData(), 0, 0); }},
        {"there is no engine", [&] { QFile::rename(enginePath, enginePath + ".away"); },
         [&] { QFile::rename(enginePath + ".away", enginePath); }},
    };
    auto runner = runnerOverTheStore();
    for (const auto& c : cases) {
        c.make();
        // Set anew for each case, because the refusal in the case before has cleared it. Without
        // this the later cases would start nothing merely for want of a location.
        runner->setApplicationLocation(dir.path(), 0);
        runner->runScript(script, store, 0);
        EXPECT_TRUE(events().isEmpty()) << c.change;
        // Scheduled runs wait until the application registers itself again.
        EXPECT_EQ(runner->applicationLocation(), QString()) << c.change;
        // A cleared location leaves an empty file behind. The text alone could not tell that from
        // a missing one.
        EXPECT_TRUE(supportFileExists(QStringLiteral("VornApplicationPath"))) << c.change;
        EXPECT_EQ(fileText(QStringLiteral("VornApplicationPath")), QString()) << c.change;
        c.undo();
    }
    // With the engine restored and the location set again the same call starts it, which shows
    // that the changes caused the refusals and not the setup.
    runner->setApplicationLocation(dir.path(), 0);
    runner->runScript(script, store, 0);
    EXPECT_EQ(events(), runOf(script));
}

TEST_F(ScheduleRunnerTest, TheApplicationLocationIsKeptOnDiskAndOnlyRootMayClearIt) {
    {
        // No engine is started here, so the test does without root.
        auto runner = makeRunner();
        EXPECT_EQ(runner->applicationLocation(), QString());
        // The accented letter shows that the path is kept as UTF-8 and comes back whole.
        runner->setApplicationLocation(QStringLiteral("/opt/Vorn é"), kNobody);
        // A pass follows within five seconds.
        ASSERT_TRUE(runner->nextActivityDate().has_value());
        EXPECT_LE(*runner->nextActivityDate(), QDateTime::currentDateTime().addSecs(5));
        // An empty path asks to clear the location. Coming from a user's id it changes nothing;
        // the same call with id 0 further down takes effect.
        runner->setApplicationLocation(QString(), kNobody);
        EXPECT_EQ(runner->applicationLocation(), QStringLiteral("/opt/Vorn é"));
    }
    // The first runner was destroyed at the brace above, so what this one knows can only come from
    // the file.
    auto restarted = makeRunner();
    EXPECT_EQ(restarted->applicationLocation(), QStringLiteral("/opt/Vorn é"));
    EXPECT_EQ(fileText(QStringLiteral("VornApplicationPath")), QStringLiteral("/opt/Vorn é"));
    restarted->setApplicationLocation(QString(), 0);
    EXPECT_EQ(restarted->applicationLocation(), QString());
}

TEST_F(ScheduleRunnerTest, TheThreadWaitsForTheApplicationAndThenRunsWhatIsDue) {
    VORN_SKIP_UNLESS_ROOT();
    const QString script = addScript(store, QStringLiteral("Photos"), now.addSecs(-120));
    registry->registerStore(store);
    auto runner = makeRunner(std::chrono::milliseconds(50));
    runner->volumeAppeared(QStringLiteral("2C8E4A17-9B3D-4F60-A5E2-71D0C6F9B384"));
    runner->start();
    // Suspended: the next pass is an hour ahead, and the volume that appeared is forgotten
    // rather than calling for a pass at every slice.
    ASSERT_TRUE(test::waitUntil([&] { return runner->nextActivityDate().has_value(); }));
    // The limit lies below the 3600 seconds of an hour to leave room for the time that passes
    // between the pass and this check.
    EXPECT_GT(*runner->nextActivityDate(), QDateTime::currentDateTime().addSecs(3000));
    EXPECT_TRUE(runner->recentlyMountedVolumes().isEmpty());

    runner->setApplicationLocation(dir.path(), 0);
    // The third line is the refresh after the run, so the engine has ended before the thread is
    // stopped.
    EXPECT_TRUE(test::waitUntil([&] { return events().size() >= 3; }, 20000));
    runner->stop();
    EXPECT_EQ(events().mid(0, 2), runOf(script));
}

TEST_F(ScheduleRunnerTest, AnEngineThatCantStartKeepsTheApplicationsLocation) {
    VORN_SKIP_UNLESS_ROOT();
    const QString script = addScript(store, QStringLiteral("Photos"), now.addSecs(-120));
    auto runner = runnerOverTheStore();
    // Without an execute bit not even root can start the file, yet it still belongs to root and
    // only root may write it. So the runner accepts the engine and fails at the start itself, and
    // unlike a refused engine that does not clear the location.
    ASSERT_EQ(::chmod(nativePath(enginePath).constData(), 0644), 0);

    runner->runScript(script, store, 0);
    EXPECT_TRUE(events().isEmpty());
    EXPECT_EQ(runner->applicationLocation(), dir.path());
}

TEST_F(ScheduleRunnerTest, StoppingTheDaemonLeavesARunningEngineToFinishItsRun) {
    VORN_SKIP_UNLESS_ROOT();
    // The pause leaves time to stop the runner after the start line is seen and before the end
    // line is written.
    writeEngine(enginePath, "sleep 3\n");
    const QString script = addScript(store, QStringLiteral("Photos"), now.addSecs(-120));
    auto runner = runnerOverTheStore();
    runner->start();
    ASSERT_TRUE(test::waitUntil([&] { return !events().isEmpty(); }));

    // The missing end line right after this call shows that stopping does not wait for the engine.
    runner->stop();
    const QString ended = QStringLiteral("end ") + script;
    EXPECT_FALSE(events().contains(ended)) << "stopped only after the engine had ended";
    // The engine finishes on its own.
    EXPECT_TRUE(test::waitUntil([&] { return events().contains(ended); }));
}
