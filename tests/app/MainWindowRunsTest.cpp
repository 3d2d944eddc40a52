/*
 * Follows runs from their notifications or from the application's own queue to what the window
 * shows and does. Two of the tests post started and completed notifications themselves and watch a
 * log pane that writes down what it hears, so no engine is needed. The remaining one triggers the
 * Run item and lets the delegate's own queue carry the run to its end. Results arrive through the
 * event loop, so the checks wait with qWaitFor().
 */
#include "MainWindowTestSupport.h"

#include "app/panes/PlaceholderPanes.h"
#include "app/runs/RunQueue.h"
#include "core/ipc/BusNames.h"
#include "core/ipc/Notifications.h"
#include "core/model/Action.h"
#include "core/model/Settings.h"

#include "support/Programs.h"

#include <QLabel>
#include <QTest>

using namespace vorn;
using namespace vorn::test;

namespace {

// A log pane that keeps the runs it is told of.
class RecordingLogPane : public app::PlaceholderLogPane {
public:
    // The list belongs to the test, which can go on reading it after the pane has been handed over
    // to the window.
    explicit RecordingLogPane(QStringList& heard) : heard_(heard) {}
    void runStarted(const QString& uuid) override { heard_ << QStringLiteral("started ") + uuid; }
    void runCompleted(const QString& uuid) override {
        heard_ << QStringLiteral("completed ") + uuid;
    }

private:
    QStringList& heard_;
};

using MainWindowRuns = MainWindowFixture;

// Sends only the run's uuid, and only within this session. The result covers the sending alone;
// whether the window has heard of it shows later, in the event loop.
Status post(const QString& name, const QString& runUuid) {
    return ipc::postNotification({name, {}, {{ipc::kRunUUIDKey, runUuid}}},
                                 ipc::Reach::ThisSession);
}

} // namespace

TEST_F(MainWindowRuns, TheLogHearsOfRunsOfAnyProcessAndAnEndRightAfterAStartWaitsASecond) {
    QStringList heard;
    app::ApplicationParts parts;
    parts.panes.log = [&](app::AppShell&) { return std::make_unique<RecordingLogPane>(heard); };
    launchWindow(std::move(parts));
    model::Script& script = firstScript();
    // Changed in memory and not saved by the test, so a reload that simply took the stored values
    // would lose this name.
    script.setName(QStringLiteral("Typed while the run went on"));

    ASSERT_TRUE(post(ipc::kRunStartedNotification, QStringLiteral("run-1")).ok());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return heard == QStringList{QStringLiteral("started run-1")}; }, 30000));
    // qWaitFor() gives only true or false; comparing again puts the actual list into the failure
    // message.
    EXPECT_EQ(heard, QStringList{QStringLiteral("started run-1")});
    // The end follows at once: it is heard only once its record had the time to be saved.
    ASSERT_TRUE(post(ipc::kRunCompletedNotification, QStringLiteral("run-1")).ok());
    // 300 ms is well within the second that the end is held back. qWait() keeps the event loop
    // going, so an end passed on too early would show up in the list.
    QTest::qWait(300);
    EXPECT_EQ(heard, QStringList{QStringLiteral("started run-1")});
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return heard == QStringList({QStringLiteral("started run-1"),
                                         QStringLiteral("completed run-1")});
        },
        30000));
    EXPECT_EQ(heard,
              QStringList({QStringLiteral("started run-1"), QStringLiteral("completed run-1")}));

    // A run's end reloads the scripts from the store and keeps what the user typed.
    EXPECT_EQ(script.name(), QStringLiteral("Typed while the run went on"));
}

TEST_F(MainWindowRuns, TheApplicationsQueueRetitlesTheItemsWhileTheRunGoesAndWhenItEnds) {
    // The engine's desktop notice at the end of a run goes to a stand-in.
    TempDir toolDir;
    ASSERT_TRUE(writeShellScript(toolDir.filePath(QStringLiteral("notify-send")), "exit 0\n"));
    qputenv("VORN_TOOL_DIR", toolDir.path().toLocal8Bit());
    ASSERT_TRUE(launch());
    app::RunQueue* queue = delegate->ownRunQueue();
    ASSERT_NE(queue, nullptr);
    // The local name hides the fixture's queue. This makes sure that the delegate works with its
    // own queue here.
    ASSERT_EQ(&delegate->runQueue(), static_cast<app::ScriptQueue*>(queue));
    app::MainWindow& main = *delegate->mainWindow();
    model::Script& script = *delegate->scripts().arrangedObjects().constFirst();
    delegate->scripts().setSelectedObjects({&script});
    QAction* run = delegate->commands()->menuItem(app::Command::Run);

    run->trigger();
    // Checked without a wait or a validate(): triggering the item has to queue the script and
    // retitle the item at once.
    EXPECT_NE(queue->scriptStatus(script.uuid()), app::kNotQueued);
    EXPECT_EQ(run->text(), QStringLiteral("Cancel Run"));

    // The queue tells the window as the run ends (however it ends: the script has no folders).
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return queue->scriptStatus(script.uuid()) == app::kNotQueued && !queue->busy(); },
        60000));
    // The title may change later than the status, so it gets a wait of its own.
    EXPECT_TRUE(QTest::qWaitFor([&] { return run->text() == QStringLiteral("Run"); }, 30000));
    EXPECT_EQ(run->text(), QStringLiteral("Run"));
    EXPECT_TRUE(run->isEnabled());
    EXPECT_NE(main.statusLine().text(), QString());
    EXPECT_TRUE(QTest::qWaitFor([&] { return queue->runningEngines().isEmpty(); }, 60000));
    qunsetenv("VORN_TOOL_DIR");
}

namespace {

// An after-action that counts its runs.
int gBounces = 0;
// The store creates these objects itself once the class is registered for an entity, so the
// counter can't be handed to a constructor and is a global.
class CountingBounce : public model::Action {
public:
    void actWithScript(model::Script&) override { ++gBounces; }
};

} // namespace

TEST_F(MainWindowRuns, ARunsEndRunsItsScriptsAfterActionsUnlessTheRunWasCanceled) {
    QStringList heard;
    app::ApplicationParts parts;
    parts.setEntityClasses = [](store::Model& model) {
        model.setClass<CountingBounce>(QStringLiteral("BounceDockIconAction"));
    };
    parts.panes.log = [&](app::AppShell&) { return std::make_unique<RecordingLogPane>(heard); };
    launchWindow(std::move(parts));
    model::Script& script = firstScript();
    store::ManagedObject* bounce = context().insert(QStringLiteral("BounceDockIconAction"));
    script.settings()->setToMany(u"afterActions", {bounce});
    // Only result 2 holds the actions back: the run with result 1 bounces once, just like the one
    // with result 0.
    const struct {
        const char* uuid;
        int result;
        int bounces;
    } runs[] = {{"canceled-run", 2, 0}, {"completed-run", 0, 1}, {"failed-run", 1, 1}};
    for (const auto& run : runs) {
        store::ManagedObject* log = context().insert(QStringLiteral("RunLog"));
        log->setValue(u"uuid", QString::fromLatin1(run.uuid));
        log->setValue(u"result", run.result);
        log->setToOne(u"parentScript", &script);
    }
    // The notifications carry nothing but a uuid, so the result and the parent script have to be
    // found in the saved records.
    ASSERT_TRUE(delegate->saveAction().ok());

    for (const auto& run : runs) {
        SCOPED_TRACE(run.uuid);
        gBounces = 0;
        const QString uuid = QString::fromLatin1(run.uuid);
        ASSERT_TRUE(post(ipc::kRunCompletedNotification, uuid).ok());
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return heard.contains(QStringLiteral("completed ") + uuid); }, 30000));
        // Read without another wait: by the time the log hears of the end, the actions must
        // already have run.
        EXPECT_EQ(gBounces, run.bounces);
    }
    // A run without a record has nobody's actions to run.
    gBounces = 0;
    // The log still hears of this run, which gives the test something to wait for before it checks
    // that nothing was counted.
    ASSERT_TRUE(post(ipc::kRunCompletedNotification, QStringLiteral("unknown-run")).ok());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return heard.contains(QStringLiteral("completed unknown-run")); }, 30000));
    EXPECT_EQ(gBounces, 0);
}
