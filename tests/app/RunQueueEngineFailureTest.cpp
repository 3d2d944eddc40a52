#include "RunQueueFixture.h"

#include "core/util/Paths.h"
#include "support/ProcessSignal.h"

#include <QLabel>

#include <cerrno>
#include <csignal>

using namespace vorn;
using namespace vorn::test;
using app::QueueAction;

namespace {

class RunQueueEngineFailureTest : public RunQueueFixture {
public:
    // The one engine the queue is starting or running, once there is one.
    pid_t theEngine() {
        pid_t pid = 0;
        (void)waitFor([&] {
            const QList<pid_t> engines = queue->runningEngines();
            pid = engines.size() == 1 ? engines.first() : 0;
            return pid != 0;
        });
        return pid;
    }
};

// How the first of two queued scripts fails, and what is left to do after it has.
struct Failure {
    const char* what;
    // Makes the first script and gets the queue ready to fail it.
    std::function<model::Script*(RunQueueEngineFailureTest&)> prepare;
    // After both scripts are queued: makes the first one's engine fail. The engine's pid.
    std::function<void(RunQueueEngineFailureTest&, model::Script* first, pid_t engine)> fail;
    // The entry shows "Run failed" as it leaves (a canceled one just leaves).
    bool shownFailed;
    // Afterwards, once the next script has run: undoes what the case changed.
    std::function<void(RunQueueEngineFailureTest&, pid_t engine)> cleanUp = {};
};

} // namespace

TEST_F(RunQueueEngineFailureTest, AnEngineThatFailsLeavesTheQueueFreeForTheNextScript) {
    const auto kill = [](pid_t pid, int signal) {
        return test::signalProcess(pid, signal) ? 0 : -1;
    };
    const auto standInFor = [](RunQueueEngineFailureTest& t, const QByteArray& body) {
        t.queue->setEngineExecutable(t.standInEngine(body));
        t.queue->setEngineStartLimit(std::chrono::milliseconds(1000));
        return t.addRunScript(QStringLiteral("First"));
    };
    const Failure failures[] = {
        {"killed during its run",
         [](RunQueueEngineFailureTest& t) {
             model::Script* first = t.addRunScript(QStringLiteral("First"));
             t.holdAtStart(first);
             return first;
         },
         [](RunQueueEngineFailureTest& t, model::Script* first, pid_t engine) {
             ASSERT_TRUE(t.waitForStatus(first, app::kRunning));
             ASSERT_TRUE(test::signalProcess(engine, SIGKILL));
             // Its before-action's program goes on waiting; let it go.
             t.openGate();
         },
         true},
        // The engine finds no such script in the store and ends at once.
        {"ends before it announces itself",
         [](RunQueueEngineFailureTest& t) {
             auto* unsaved = t.insert<model::Script>("RunScript");
             unsaved->setValue(u"name", QStringLiteral("First"));
             return unsaved;
         },
         [](RunQueueEngineFailureTest&, model::Script*, pid_t) {}, true},
        {"never announces itself and is ended",
         [&](RunQueueEngineFailureTest& t) { return standInFor(t, "exec sleep 600\n"); },
         [](RunQueueEngineFailureTest& t, model::Script*, pid_t engine) {
             EXPECT_TRUE(t.waitFor([&] { return !processExists(engine); }));
         },
         true},
        // Someone owns the engine's name but serves no engine there: registering fails.
        {"announces itself but can't be registered with",
         [&](RunQueueEngineFailureTest& t) {
             return standInFor(t, "exec '" VORN_IPC_TEST_PEER "' post-as-engine "
                                  "VornEngineStarted org.vorn.engine.pid$$ x all\n");
         },
         [](RunQueueEngineFailureTest& t, model::Script*, pid_t engine) {
             EXPECT_TRUE(t.waitFor([&] { return !processExists(engine); }));
         },
         true},
        // An engine running as root refuses the queue's SIGTERM; nobody waits for it.
        {"never announces itself and refuses to end",
         [&](RunQueueEngineFailureTest& t) {
             t.queue->setSignalSender([](pid_t, int) {
                 errno = EPERM;
                 return -1;
             });
             return standInFor(t, "exec sleep 600\n");
         },
         [](RunQueueEngineFailureTest&, model::Script*, pid_t) {}, true,
         [&](RunQueueEngineFailureTest& t, pid_t engine) {
             EXPECT_TRUE(processExists(engine));
             t.queue->setSignalSender(kill);
             test::signalProcess(engine, SIGKILL);
             // Still reaped by the queue.
             EXPECT_TRUE(t.waitFor([&] { return !processExists(engine); }));
         }},
        // The canceled entry leaves at once; its engine is sent away when it announces itself.
        {"canceled while its engine starts",
         [](RunQueueEngineFailureTest& t) { return t.addRunScript(QStringLiteral("First")); },
         [](RunQueueEngineFailureTest& t, model::Script* first, pid_t engine) {
             EXPECT_TRUE(t.waitFor([&] { return !processExists(engine); }));
             EXPECT_EQ(t.queue->scriptStatus(first->uuid()), app::kNotQueued);
         },
         false},
    };

    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.what);
        model::Script* next = addRunScript(QStringLiteral("Next"));
        model::Script* first = failure.prepare(*this);
        statusLines.clear();
        queue->queueScript(*first, QueueAction::Run);
        const pid_t engine = theEngine();
        ASSERT_NE(engine, 0);
        if (!failure.shownFailed) {
            queue->cancelScript(first->uuid());
            EXPECT_EQ(status(first), app::kNotQueued);
            EXPECT_TRUE(queue->busy()) << "free before the canceled entry's engine is known";
        }
        queue->setEngineExecutable(paths::engineExecutable());
        queue->setEngineStartLimit(app::RunQueue::kEngineStartLimit);
        queue->queueScript(*next, QueueAction::Run);
        EXPECT_EQ(status(next), app::kRunQueued);

        failure.fail(*this, first, engine);
        ASSERT_TRUE(waitUntilGone(first));
        EXPECT_EQ(statusLines.contains(QStringLiteral("Run failed")), failure.shownFailed)
            << statusLines.join(QStringLiteral(", ")).toStdString();
        ASSERT_TRUE(waitUntilGone(next));
        EXPECT_EQ(runResults(next), QList<int>{0});
        EXPECT_FALSE(queue->busy());
        if (failure.cleanUp) failure.cleanUp(*this, engine);
        EXPECT_TRUE(waitFor([&] { return queue->runningEngines().isEmpty(); }));
        EXPECT_EQ(zombieChildren(), std::vector<pid_t>());
        // Each case starts from a clean slate.
        context->deleteObject(next);
        context->deleteObject(first);
        save();
    }
}
