#include "app/runs/RemoteItemCalls.h"
#include "app/base/MainThreadValues.h"

#include "engine/scan/PreviewProgramFixture.h"
#include "support/EventLoopGaps.h"
#include "support/LogCapture.h"
#include "support/ProcessSignal.h"
#include "support/StoppedProcess.h"

#include <QTest>
#include <QThread>

#include <csignal>

using namespace vorn;
using State = app::RemoteItemCalls::EngineState;

namespace {

class RemoteItemCalls : public test::PreviewProgramFixture {
protected:
    void SetUp() override {
        PreviewProgramFixture::SetUp();
        folder = dir.makeFolder(QStringLiteral("A"));
        dir.writeFile(QStringLiteral("A/photo.jpg"), "jpeg");
        scriptOverFolders({folder, dir.makeFolder(QStringLiteral("B"))});
        ASSERT_TRUE(previewReady());
        calls =
            std::make_unique<app::RemoteItemCalls>(ipc::BusKind::Session, client->serviceName());
        item = app::RemoteItem{calls.get(), top()};
    }
    void TearDown() override {
        if (stopped) test::signalProcess(enginePid(), SIGCONT);
        PreviewProgramFixture::TearDown();
    }

    // The item's name as the wrapper answers it, once it has answered.
    std::optional<QString> nameOf(const app::RemoteItem& of) {
        std::optional<QString> name;
        of.callFor<QString>(QStringLiteral("displayName"), {}, &receiver,
                            [&](QString answered) { name = answered; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return name.has_value(); }, kWaitMs));
        return name;
    }

    QString folder;
    QObject receiver;
    std::unique_ptr<app::RemoteItemCalls> calls;
    app::RemoteItem item;
    bool stopped = false;
};

TEST_F(RemoteItemCalls, AStoppedEngineIsNotAnsweringNotGoneAndIsHeardAgainWhenItGoesOn) {
    EXPECT_EQ(nameOf(item), QStringLiteral("Photos"));

    ASSERT_TRUE(test::stopProcess(enginePid()));
    stopped = true;
    // A window asks for all its rows at once: more calls than a bus lets wait on one peer (128
    // unless configured otherwise), so the bus refuses the rest, and that is no answer either.
    for (int row = 0; row < 200; ++row)
        item.callFor<QString>(QStringLiteral("displayName"), {}, &receiver, [](QString) {});
    // The window keeps asking for its rows; its event loop must keep turning meanwhile.
    test::EventLoopGaps gaps([&] {
        item.callFor<QString>(QStringLiteral("displayName"), {}, &receiver, [](QString) {});
    });
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return calls->engineState() == State::NotAnswering; }, kWaitMs));
    QTest::qWait(2 * app::RemoteItemCalls::kCallTimeoutMs);
    gaps.stop();
    EXPECT_LT(gaps.longestMs(), 500);
    EXPECT_EQ(calls->engineState(), State::NotAnswering);
    EXPECT_EQ(nameOf(item), QString()); // at once, without asking the stopped engine

    ASSERT_TRUE(test::signalProcess(enginePid(), SIGCONT));
    stopped = false;
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls->engineState() == State::Answering; }, kWaitMs));
    EXPECT_EQ(nameOf(item), QStringLiteral("Photos"));
}

TEST_F(RemoteItemCalls, FailedCallsAndAnEngineThatExitedAnswerNothingAndAreLogged) {
    test::LogCapture log;
    // The engine refuses a handle it never gave: it answered, so it still answers.
    EXPECT_EQ(nameOf(app::RemoteItem{calls.get(), 999'999}), QString());
    EXPECT_TRUE(log.text().contains(QStringLiteral("Exception thrown: ")))
        << log.text().toStdString();
    EXPECT_EQ(calls->engineState(), State::Answering);

    engine->kill();
    engine->waitForFinished(kWaitMs);
    EXPECT_EQ(nameOf(item), QString());
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls->engineState() == State::Gone; }, kWaitMs));
    EXPECT_EQ(nameOf(item), QString());
    EXPECT_GE(log.text().count(QStringLiteral("Exception thrown: ")), 2)
        << log.text().toStdString();
}

TEST(RemoteItems, TheSameHandleOfTheSameEngineIsTheSameItem) {
    app::RemoteItemCalls one(ipc::BusKind::Session, QStringLiteral("org.vorn.engine.pid1"));
    app::RemoteItemCalls other(ipc::BusKind::Session, QStringLiteral("org.vorn.engine.pid2"));
    const app::RemoteItem item{&one, 7};
    EXPECT_EQ(item, (app::RemoteItem{&one, 7}));
    EXPECT_EQ(qHash(item), qHash(app::RemoteItem{&one, 7}));
    EXPECT_FALSE(item == (app::RemoteItem{&one, 8}));
    EXPECT_FALSE(item == (app::RemoteItem{&other, 7}));
}

class RemoteItemCallsMainThread : public test::ModelFixture {};

TEST_F(RemoteItemCallsMainThread, AValueSetFromAnotherThreadIsSetOnTheMainThread) {
    store::ManagedObject* script = insert("RunScript");
    script->setValue(u"name", QStringLiteral("Before"));
    QThread* setBy = nullptr;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        app::performOnMainThreadAndWait([&] { setBy = QThread::currentThread(); });
        app::setValueOnMainThread(*script, u"name", QStringLiteral("After"));
    }));
    worker->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return worker->isFinished(); }, 10'000));
    EXPECT_EQ(setBy, QThread::currentThread());
    EXPECT_EQ(script->value(u"name").toString(), QStringLiteral("After"));

    // On the main thread at once; a null value clears the key.
    app::setValueOnMainThread(*script, u"name", QVariant());
    EXPECT_TRUE(script->value(u"name").isNull());
}

} // namespace
