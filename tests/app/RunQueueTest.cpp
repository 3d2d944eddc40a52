/*
 * Takes the queue through previews, runs, cancels and a clearing, and checks the order in which
 * entries move and which engine serves them. What happened is read from several sides: the entry's
 * status, the queue's signals, the engine's pid, the log of engine starts and the run records in
 * the store. A record's result is 0 for a run that went through and 2 for one that was canceled.
 * Tests that need an entry to wait hold another script's run at the gate until openGate().
 */
#include "RunQueueFixture.h"

#include "core/ipc/BusNames.h"
#include "support/LogCapture.h"
#include "support/Programs.h"

#include <QLabel>
#include <QProcess>

#include <utility>

using namespace vorn;
using namespace vorn::test;
using app::QueueAction;

namespace {

class RunQueueTest : public RunQueueFixture {
protected:
    // Queues a preview of the script and waits until it is shown.
    pid_t showPreview(model::Script* script) {
        // Failures here are only EXPECTs, as an ASSERT can't be used in a function that returns a
        // value. Callers check the pid against 0 instead.
        queue->queueScript(*script, QueueAction::Preview);
        EXPECT_TRUE(waitForStatus(script, app::kPreviewShown));
        return engineOf(script);
    }
};

} // namespace

TEST_F(RunQueueTest, ARunAskedOfAReadyPreviewGoesOnInTheSameEngine) {
    model::Script* photos = addRunScript(QStringLiteral("Photos"));
    selected = photos;
    QList<model::Script*> shown, hidden;
    QObject::connect(queue.get(), &app::RunQueue::showPreview, queue.get(),
                     [&](model::Script* script) { shown << script; });
    QObject::connect(queue.get(), &app::RunQueue::hidePreview, queue.get(),
                     [&](model::Script* script) { hidden << script; });
    // Captures from before the first queueing, so that every engine start is counted.
    LogCapture log;

    queue->queueScript(*photos, QueueAction::Preview);
    EXPECT_TRUE(queue->busy());
    ASSERT_TRUE(waitForStatus(photos, app::kPreviewShown));
    // Taken while the preview is shown, because engineOf() needs the script's entry to be in the
    // queue.
    const pid_t engine = engineOf(photos);
    ASSERT_NE(engine, 0);
    // A preview that is ready no longer makes the queue busy, though its entry and its engine are
    // still there.
    EXPECT_FALSE(queue->busy());
    EXPECT_EQ(shown, QList<model::Script*>{photos});
    EXPECT_EQ(panel.statusLine->text(), QStringLiteral("Preview complete"));

    queue->queueScript(*photos, QueueAction::Run);
    // Checked without a wait: the preview is hidden and the entry is running by the time
    // queueScript() returns.
    EXPECT_EQ(hidden, QList<model::Script*>{photos});
    EXPECT_EQ(status(photos), app::kRunning);
    EXPECT_TRUE(queue->busy());
    ASSERT_TRUE(waitUntilGone(photos));
    EXPECT_FALSE(queue->busy());
    // One record, not two: the preview and the run that followed it share it.
    EXPECT_EQ(runResults(photos), QList<int>{0});

    // The engine ends once the queue has let it go, and it was the only one started.
    EXPECT_TRUE(waitFor([&] { return !processExists(engine); }));
    // The text is the end of the argument list logged when an engine is started, so one match
    // means one start.
    EXPECT_EQ(log.text().count(QStringLiteral("\"-i\")")), 1) << log.text().toStdString();
}

// File > Run stays enabled while a preview is being prepared. Taken out of the queue then, the
// entry held it busy for good: its preview's end went unheard, nothing else could start and the
// application refused to quit. The preview that was waited for is never shown: shown and hidden
// at once, it flashed in the window.
TEST_F(RunQueueTest, ARunAskedWhileItsPreviewIsPreparedGoesOnOnceThePreviewIsReady) {
    model::Script* photos = addRunScript(QStringLiteral("Photos"));
    selected = photos;
    QStringList shownAndHidden;
    QObject::connect(queue.get(), &app::RunQueue::showPreview, queue.get(),
                     [&](model::Script*) { shownAndHidden << QStringLiteral("shown"); });
    QObject::connect(queue.get(), &app::RunQueue::hidePreview, queue.get(),
                     [&](model::Script*) { shownAndHidden << QStringLiteral("hidden"); });
    bool asked = false;
    QObject::connect(queue.get(), &app::RunQueue::reloadScriptsTable, queue.get(), [&] {
        if (asked || status(photos) != app::kPreviewing) return;
        // Set before the call below, so that a redraw signaled from within queueScript() can't ask
        // for a second run.
        asked = true;
        queue->queueScript(*photos, QueueAction::Run);
        EXPECT_EQ(status(photos), app::kPreviewing) << "the preview goes on first";
    });
    LogCapture log;

    queue->queueScript(*photos, QueueAction::Preview);
    // The entry is in the queue once queueScript() returns, so a status of 0 here means that it
    // has left, not that it has yet to come.
    ASSERT_TRUE(waitUntilGone(photos)) << "status " << status(photos);
    EXPECT_TRUE(asked);
    EXPECT_FALSE(queue->busy());
    EXPECT_EQ(runResults(photos), QList<int>{0});
    EXPECT_EQ(log.text().count(QStringLiteral("\"-i\")")), 1) << "the run went on in the same engine";
    EXPECT_EQ(shownAndHidden, QStringList());
}

TEST_F(RunQueueTest, AScriptQueuedBehindARunStartsWhenItEndsAndAStrangersEngineIsLeftAlone) {
    model::Script* first = addRunScript(QStringLiteral("First"));
    // Keeps the first run going while the second is queued and the stranger comes and goes.
    holdAtStart(first);
    model::Script* second = addRunScript(QStringLiteral("Second"));
    model::Script* other = addRunScript(QStringLiteral("Other"));
    // Both statuses at each redraw, gone through at the end to check the order in which the two
    // scripts moved.
    std::vector<std::pair<int, int>> seen;
    QObject::connect(queue.get(), &app::RunQueue::reloadScriptsTable, queue.get(),
                     [&] { seen.emplace_back(status(first), status(second)); });
    LogCapture log;

    queue->queueScript(*first, QueueAction::Run);
    queue->queueScript(*second, QueueAction::Preview);
    ASSERT_TRUE(waitForStatus(first, app::kRunning));
    EXPECT_EQ(status(second), app::kPreviewQueued);

    // Somebody else's engine (the daemon's, say) announces itself; it ends by itself unasked.
    QProcess stranger;
    // setProcessEnvironment() replaces the whole environment, so the variable is added to a copy
    // of the test's own, which the engine needs as well.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VORN_ENGINE_CLIENT_WAIT_MS"), QStringLiteral("500"));
    stranger.setProcessEnvironment(environment);
    stranger.start(builtProgram(QStringLiteral("vorn-engine")),
                   {storePath, other->uuid(), QStringLiteral("-i")});
    ASSERT_TRUE(stranger.waitForStarted(kWaitMs));
    // Built from the stranger's pid, so the log line waited for can only be about this process.
    const QString strangerName = ipc::engineServiceName(pid_t(stranger.processId()));
    // The queue must have heard the stranger before the statuses are checked; otherwise they would
    // be unchanged simply because nothing had reached it.
    ASSERT_TRUE(waitFor([&] {
        return log.text().contains(
            QStringLiteral("received start message from unknown engine process: ") + strangerName);
    })) << log.text().toStdString();
    EXPECT_EQ(status(other), app::kNotQueued);
    EXPECT_EQ(status(first), app::kRunning);
    EXPECT_EQ(status(second), app::kPreviewQueued);
    EXPECT_TRUE(waitFor([&] { return stranger.state() == QProcess::NotRunning; }));

    openGate();
    ASSERT_TRUE(waitForStatus(second, app::kPreviewShown));
    EXPECT_EQ(runResults(first), QList<int>{0});
    // The second started only once the first had left.
    bool firstLeft = false;
    // A pair of running and preview queued passes. Once a pair has the first not queued, any
    // status of the second passes. Running together with previewing would fail. The second may
    // also be not queued, as redraws can come before it is added.
    for (const auto& [firstStatus, secondStatus] : seen) {
        firstLeft = firstLeft || firstStatus == app::kNotQueued;
        EXPECT_TRUE(firstLeft || secondStatus == app::kPreviewQueued ||
                    secondStatus == app::kNotQueued);
    }
    // A shown preview keeps its engine, and TearDown() expects every engine to end.
    queue->cancelScript(second->uuid());
    ASSERT_TRUE(waitUntilGone(second));
}

TEST_F(RunQueueTest, APreviewQueuedAgainAndCanceledBehindARunLetsItsEngineGo) {
    model::Script* photos = addRunScript(QStringLiteral("Photos"));
    model::Script* music = addRunScript(QStringLiteral("Music"));
    holdAtStart(music);
    // The preview comes first: once shown it doesn't hold up the queue, so Music can start while
    // the preview's engine stays.
    const pid_t previewEngine = showPreview(photos);
    ASSERT_NE(previewEngine, 0);
    queue->queueScript(*music, QueueAction::Run);
    ASSERT_TRUE(waitForStatus(music, app::kRunning));

    // Music is running, so the new preview has to wait. The entry goes back from shown to queued
    // while the engine of the old preview is still to be let go.
    queue->queueScript(*photos, QueueAction::Preview);
    EXPECT_EQ(status(photos), app::kPreviewQueued);
    queue->cancelScript(photos->uuid());
    EXPECT_EQ(status(photos), app::kNotQueued);
    EXPECT_TRUE(waitFor([&] { return !processExists(previewEngine); }));
    // The one record is the first preview's; the second never started and left none.
    EXPECT_EQ(runResults(photos), QList<int>{2});
    EXPECT_EQ(status(music), app::kRunning);

    openGate();
    ASSERT_TRUE(waitUntilGone(music));
    EXPECT_EQ(runResults(music), QList<int>{0});
}

// The three scripts stand for the three states an entry can be cleared in: a preview shown, a run
// under way and a run still waiting.
TEST_F(RunQueueTest, ClearingTheQueueAtQuitCancelsAndLetsGoOfEveryEngine) {
    model::Script* photos = addRunScript(QStringLiteral("Photos"));
    model::Script* music = addRunScript(QStringLiteral("Music"));
    model::Script* mail = addRunScript(QStringLiteral("Mail"));
    holdAtStart(music);
    ASSERT_NE(showPreview(photos), 0);
    queue->queueScript(*music, QueueAction::Run);
    queue->queueScript(*mail, QueueAction::Run);
    ASSERT_TRUE(waitForStatus(music, app::kRunning));
    EXPECT_TRUE(queue->busy());

    queue->clearQueue();
    // The entries are gone at once, while the engines take a while longer to end.
    EXPECT_FALSE(queue->busy());
    for (const model::Script* script : {photos, music, mail})
        EXPECT_EQ(status(script), app::kNotQueued);
    openGate();
    // The queue goes on tracking its engines after it has been cleared, and the results are read
    // only when all have ended.
    EXPECT_TRUE(waitFor([&] { return queue->runningEngines().isEmpty(); }));
    EXPECT_EQ(runResults(photos), QList<int>{2});
    EXPECT_EQ(runResults(music), QList<int>{2});
    // Mail never got an engine, so there is no record of it, not even a canceled one.
    EXPECT_EQ(runResults(mail), QList<int>{});
}
