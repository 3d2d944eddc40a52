#include "RunQueueFixture.h"
#include "support/ProcessSignal.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <csignal>

using namespace vorn;
using namespace vorn::test;
using app::QueueAction;

namespace {

class RunQueueSlowEngineTest : public RunQueueFixture {};

} // namespace

TEST_F(RunQueueSlowEngineTest, AStoppedEngineNeitherHoldsTheWindowNorFailsItsRun) {
    model::Script* photos = addRunScript(QStringLiteral("Photos"));
    holdAtStart(photos);
    selected = photos;
    queue->queueScript(*photos, QueueAction::Run);
    // The engine answers the polls while its run waits in its before-actions.
    ASSERT_TRUE(
        waitFor([&] { return panel.statusLine->text() == QStringLiteral("Preparing run"); }));
    const pid_t engine = engineOf(photos);
    ASSERT_NE(engine, 0);
    ASSERT_TRUE(test::signalProcess(engine, SIGSTOP));

    // Every poll meanwhile waits the whole second for its answer; a call that blocked the
    // window would hold a timer of no delay for that long.
    QElapsedTimer stopped;
    stopped.start();
    while (stopped.elapsed() < 4 * app::RunQueue::kCallTimeoutMs) {
        QElapsedTimer waited;
        waited.start();
        bool fired = false;
        QTimer::singleShot(0, queue.get(), [&] { fired = true; });
        ASSERT_TRUE(waitFor([&] { return fired; }));
        EXPECT_LT(waited.elapsed(), 500);
        EXPECT_EQ(queue->scriptStatus(photos->uuid()), app::kRunning);
        QTest::qWait(50);
    }

    ASSERT_TRUE(test::signalProcess(engine, SIGCONT));
    openGate();
    ASSERT_TRUE(waitUntilGone(photos));
    EXPECT_FALSE(statusLines.contains(QStringLiteral("Run failed")))
        << statusLines.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(runResults(photos), QList<int>{0});
}
