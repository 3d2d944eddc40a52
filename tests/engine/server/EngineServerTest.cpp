/*
 * Drives a separate engine process over the session bus and checks how it answers requests, what
 * it records and when it exits. A test first puts its scripts in the store, then starts the
 * engine, takes the service name it announces and talks to that name through an EngineClient. An
 * interactive engine, started with "-i", waits for requests and stays while a client is
 * registered, so tests end it by deregistering or by killing the client process. Run records are
 * read back from the store after the engine has exited or the run has ended, and the notifications
 * the engine sent are compared with them.
 */
#include "EngineProcessFixture.h"

#include "core/ipc/BusNames.h"
#include "core/ipc/PreviewChildSummary.h"
#include "core/ipc/RemoteService.h"
#include "core/model/RunStatus.h"

#include <QTest>

using namespace vorn;
using ipc::EngineClient;

namespace {

class EngineServerTest : public test::EngineProcessFixture {
protected:
    // Starts an interactive engine on the script and answers a client of it.
    std::optional<EngineClient> startInteractive(const QString& script) {
        startEngine({storePath, script, QStringLiteral("-i")});
        const QString name = waitForEngineStarted();
        // ASSERT_* compiles only in functions that return void, so the failure is recorded with
        // EXPECT and the caller gets nullopt, which it must check before it dereferences the
        // client.
        EXPECT_FALSE(name.isEmpty()) << engineOutput().toStdString();
        if (name.isEmpty()) return std::nullopt;
        return EngineClient::forService(name);
    }

    // An interactive engine on "Photos" with this test as its client and a preview ready.
    std::optional<EngineClient> startWithReadyPreview() {
        addRunScript(QStringLiteral("Photos"));
        auto client = startInteractive(QStringLiteral("Photos"));
        if (!client) return std::nullopt;
        // Registering comes first, since an engine that no client stays with ends its preview as
        // canceled.
        EXPECT_TRUE(client->registerClient().ok());
        EXPECT_TRUE(client->preparePreview().ok());
        // No failure is recorded here when the preview doesn't get ready; the ASSERT_TRUE(client)
        // in the calling test reports it.
        if (waitForStatus(*client, {model::kRunStatusPreviewReady}) !=
            model::kRunStatusPreviewReady)
            return std::nullopt;
        return client;
    }

    // An interactive engine on "Photos" with this test as its client and a run that waits at
    // its start until the gate opens.
    std::optional<EngineClient> startHeldRun() {
        // The hold is set before the engine starts. The run can't get past its start until
        // openGate(), so whatever a test does before that call happens during the run.
        holdRunsAtStart(addRunScript(QStringLiteral("Photos")));
        auto client = startInteractive(QStringLiteral("Photos"));
        // The calls are made in this order and the first failure stops the chain. run() answers
        // once the run is accepted, not when it is over; otherwise it couldn't return while the
        // gate is shut.
        if (!client || !client->registerClient().ok() || !client->run().ok()) return std::nullopt;
        return client;
    }

    // The store holds one run record, ended with this result.
    void expectOneEndedRecord(int result) {
        // Guards first() against an empty list. In a helper, a failed ASSERT leaves just the
        // helper, and the test that called it goes on.
        const QList<QVariantMap> records = runRecords();
        ASSERT_EQ(records.size(), 1);
        // The result is 0 for a completed run and 2 for a canceled one.
        EXPECT_EQ(records.first().value(QStringLiteral("result")).toInt(), result);
        EXPECT_TRUE(records.first().value(QStringLiteral("endTime")).toDateTime().isValid());
    }

    // Another process that registers with the engine, makes the calls and stays connected
    // until it is killed. True once it has made them.
    bool startClientProcess(QProcess& client, const QString& name, const QStringList& calls) {
        // registerClient goes ahead of the given calls, so {"run"} makes the peer register and
        // then run. The caller owns the process and decides when it dies.
        client.start(QStringLiteral(VORN_IPC_TEST_PEER),
                     QStringList{QStringLiteral("call-and-stay"), QStringLiteral("session"), name,
                                 ipc::kEngineServerPath, ipc::kEngineServerInterface,
                                 QStringLiteral("registerClient")} +
                         calls);
        (void)QTest::qWaitFor(
            [&] { return client.state() == QProcess::NotRunning || client.canReadLine(); },
            kWaitMs);
        // The wait also ends when the peer exits early. Then, as after a timeout, there is no
        // "ready" line to read, the comparison is false and the peer's error output is reported.
        const bool ready = client.readLine() == QByteArray("ready\n");
        EXPECT_TRUE(ready) << client.readAllStandardError().toStdString();
        return ready;
    }
};

// The states a run can end in. Waiting for the whole set and comparing afterwards lets a run that
// ended the wrong way show its actual status.
const QList<int> kEndStates = {model::kRunStatusCanceled, model::kRunStatusFailed,
                               model::kRunStatusCompleted};

} // namespace

TEST_F(EngineServerTest, AnInteractiveEngineRunsForItsClientAndExitsWhenTheClientLeaves) {
    addRunScript(QStringLiteral("Photos"));
    const auto client = startInteractive(QStringLiteral("Photos"));
    ASSERT_TRUE(client);
    EXPECT_EQ(client->bus(), ipc::BusKind::Session);
    // The text is compared literally, so a change in the version the engine reports needs a change
    // here.
    EXPECT_EQ(client->version().value(), QStringLiteral("6.5.6"));
    // Waiting for a client, it hasn't started anything.
    EXPECT_EQ(client->runStatus().value(), model::kRunStatusNone);

    ASSERT_TRUE(client->registerClient().ok());
    ASSERT_TRUE(client->run().ok());
    EXPECT_EQ(waitForStatus(*client, kEndStates), model::kRunStatusCompleted);
    // The notification travels apart from the status replies and may arrive after the status
    // already reads completed, so it needs a wait of its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !received(ipc::kRunCompletedNotification).isEmpty(); },
                                kWaitMs));

    const QList<QVariantMap> records = runRecords();
    ASSERT_EQ(records.size(), 1);
    // The uuid ties the notification to the stored record, showing that both speak of the same
    // run.
    EXPECT_EQ(received(ipc::kRunCompletedNotification).first().userInfo.value(ipc::kRunUUIDKey),
              records.first().value(QStringLiteral("uuid")));
    EXPECT_EQ(records.first().value(QStringLiteral("result")).toInt(), 0);

    // The run is over, but its client is still there.
    EXPECT_TRUE(engineIsRunning());
    // Deregistering is what releases the engine, which until now has stayed up with its run
    // finished.
    ASSERT_TRUE(client->deregisterClient().ok());
    EXPECT_EQ(waitForEngineExit(), 0) << engineOutput().toStdString();
}

TEST_F(EngineServerTest, WithoutAClientTheEngineRunsAtOnceRelaysTheEndAndExits) {
    addRunScript(QStringLiteral("Photos"));
    // Without "-i" the engine doesn't wait for a client or a request; it starts the run itself.
    startEngine({storePath, QStringLiteral("Photos")});
    EXPECT_EQ(waitForEngineExit(), 0) << engineOutput().toStdString();

    // The engine is gone, but what it sent may still be waiting for delivery in this process, so
    // it is taken in before the counts below.
    drainNotifications();
    const QList<QVariantMap> records = runRecords();
    ASSERT_EQ(records.size(), 1);
    const QList<ipc::Notification> completed = received(ipc::kRunCompletedNotification);
    ASSERT_EQ(completed.size(), 1);
    EXPECT_EQ(completed.first().userInfo.value(ipc::kRunUUIDKey),
              records.first().value(QStringLiteral("uuid")));
    ASSERT_EQ(received(ipc::kEngineStartedNotification).size(), 1);
    // The notification's object is the service name, which is built from the engine's process id.
    EXPECT_EQ(received(ipc::kEngineStartedNotification).first().object,
              ipc::engineServiceName(enginePid()));
}

TEST_F(EngineServerTest, PreviewTreesAreErrorRepliesForTheWrongKindOrBeforeAPreview) {
    addRunScript(QStringLiteral("Photos"));
    const auto client = startInteractive(QStringLiteral("Photos"));
    ASSERT_TRUE(client);

    // No preview exists for either request below, yet this one is refused for the script's kind:
    // the kind counts before readiness.
    const ipc::Reply<QList<quint64>> roots = client->previewRoots();
    ASSERT_FALSE(roots.ok());
    EXPECT_TRUE(ipc::isEngineException(roots.error())) << roots.error().toString().toStdString();
    EXPECT_EQ(roots.error().description(),
              QStringLiteral("Tried to get previewRoots from a non-batch script"));

    // This request suits the script's kind, so the missing preview is what refuses it, told by a
    // D-Bus error name in the error's user info.
    const ipc::Reply<quint64> root = client->previewRoot();
    ASSERT_FALSE(root.ok());
    EXPECT_EQ(root.error().userInfo().value(ipc::kDBusErrorNameKey).toString(),
              ipc::kPreviewNotReadyError);

    // The engine went on serving.
    EXPECT_EQ(client->runStatus().value(), model::kRunStatusNone);
}

TEST_F(EngineServerTest, ASecondRequestWhileOneIsUnderWayIsRefused) {
    const auto client = startHeldRun();
    ASSERT_TRUE(client);

    // The gate is still shut, so the first run is certain to be under way for both requests below.
    const Status secondRun = client->run();
    ASSERT_FALSE(secondRun.ok());
    EXPECT_TRUE(ipc::isEngineBusy(secondRun.error())) << secondRun.error().toString().toStdString();
    const Status preview = client->preparePreview();
    ASSERT_FALSE(preview.ok());
    EXPECT_TRUE(ipc::isEngineBusy(preview.error()));

    openGate();
    EXPECT_EQ(waitForStatus(*client, kEndStates), model::kRunStatusCompleted);
    ASSERT_TRUE(client->deregisterClient().ok());
    EXPECT_EQ(waitForEngineExit(), 0) << engineOutput().toStdString();
    // The refused requests left no record and didn't disturb the held run.
    EXPECT_EQ(runRecords().size(), 1);
}

TEST_F(EngineServerTest, ACancelRacingARunOfAReadyPreviewEndsTheRunOnce) {
    const auto client = startWithReadyPreview();
    ASSERT_TRUE(client);
    // A ready preview waits for run or cancel; another preview would leave it open.
    EXPECT_TRUE(ipc::isEngineBusy(client->preparePreview().error()));

    ASSERT_TRUE(client->run().ok());
    // Cancel follows without a wait, so the run may or may not finish before it takes effect.
    // Either outcome is accepted below, but not a failed run, although kEndStates contains that
    // too.
    ASSERT_TRUE(client->cancel().ok());
    const int status = waitForStatus(*client, kEndStates);
    ASSERT_TRUE(status == model::kRunStatusCanceled || status == model::kRunStatusCompleted)
        << status;
    ASSERT_TRUE(client->deregisterClient().ok());
    EXPECT_EQ(waitForEngineExit(), 0) << engineOutput().toStdString();

    drainNotifications();
    EXPECT_EQ(received(ipc::kRunCompletedNotification).size(), 1);
    // The record must agree with the status the client saw: canceled goes with 2, completed with
    // 0. A mismatch would mean that the run was ended in two ways.
    expectOneEndedRecord(status == model::kRunStatusCanceled ? 2 : 0);
}

TEST_F(EngineServerTest, AfterACancelBytesTotalAnswersZero) {
    const auto client = startWithReadyPreview();
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->cancel().ok());
    // Read without waiting: canceling a ready preview has taken effect by the time cancel()
    // answers.
    EXPECT_EQ(client->runStatus().value(), model::kRunStatusCanceled);
    // The engine still serves its registered client after the cancel, and the answer must be a
    // proper reply of zero, not an error.
    const ipc::Reply<quint64> total = client->bytesTotal();
    ASSERT_TRUE(total.ok());
    EXPECT_EQ(total.value(), 0u);
    ASSERT_TRUE(client->deregisterClient().ok());
    EXPECT_EQ(waitForEngineExit(), 0) << engineOutput().toStdString();
}

TEST_F(EngineServerTest, AClientThatLeavesDuringTheRunLetsTheEngineExitWhenTheRunEnds) {
    const auto client = startHeldRun();
    ASSERT_TRUE(client);
    // The client leaves while the gate is shut, so the engine must outlast its last client to
    // finish the run. The result of 0 below shows that leaving didn't cancel it.
    ASSERT_TRUE(client->deregisterClient().ok());

    openGate();
    EXPECT_EQ(waitForEngineExit(), 0) << engineOutput().toStdString();
    expectOneEndedRecord(0);
}

TEST_F(EngineServerTest, AKilledClientLetsTheEngineExitAfterItsRun) {
    holdRunsAtStart(addRunScript(QStringLiteral("Photos")));
    startEngine({storePath, QStringLiteral("Photos"), QStringLiteral("-i")});
    const QString name = waitForEngineStarted();
    ASSERT_FALSE(name.isEmpty()) << engineOutput().toStdString();

    // Another process registers and starts the run, then dies without deregistering.
    QProcess client;
    // The peer is the one that registers; this test process doesn't, so the engine has no other
    // client to stay for.
    ASSERT_TRUE(startClientProcess(client, name, {QStringLiteral("run")}));
    client.kill();
    // The gate opens only after this wait for the peer's death, so that the run doesn't end while
    // the client is still connected.
    client.waitForFinished(kWaitMs);

    openGate();
    EXPECT_EQ(waitForEngineExit(), 0) << engineOutput().toStdString();
    expectOneEndedRecord(0);
}

TEST_F(EngineServerTest, AClientThatDiesWithAReadyPreviewHasItCanceled) {
    addRunScript(QStringLiteral("Photos"));
    startEngine({storePath, QStringLiteral("Photos"), QStringLiteral("-i")});
    const QString name = waitForEngineStarted();
    ASSERT_FALSE(name.isEmpty()) << engineOutput().toStdString();

    QProcess client;
    ASSERT_TRUE(startClientProcess(client, name, {QStringLiteral("preparePreview")}));
    // "ready" from the peer says that preparePreview was answered, not that the preview is
    // finished, so the status is polled from here. Asking for it doesn't register this process as
    // a client.
    ASSERT_EQ(waitForStatus(EngineClient::forService(name), {model::kRunStatusPreviewReady}),
              model::kRunStatusPreviewReady);
    client.kill();
    client.waitForFinished(kWaitMs);

    // Nobody is left to run or cancel it: the engine ends the run canceled and goes.
    EXPECT_EQ(waitForEngineExit(), 0) << engineOutput().toStdString();
    expectOneEndedRecord(2);
}

TEST_F(EngineServerTest, AClientReadsTheReadyPreviewThroughTheHandlesTheServerGives) {
    const auto client = startWithReadyPreview();
    ASSERT_TRUE(client);
    // The preview items are a second object on the engine's service. Its methods take a handle,
    // which the engine's own object gives out through previewRoot.
    const ipc::RemoteService items(ipc::ServiceAddress{ipc::BusKind::Session, client->serviceName(),
                                                       ipc::kPreviewItemsPath,
                                                       ipc::kPreviewItemInterface});
    const ipc::Reply<quint64> root = client->previewRoot();
    ASSERT_TRUE(root.ok()) << root.error().toString().toStdString();
    EXPECT_EQ(items.callFor<QString>(QStringLiteral("displayName"), {root.value()}).value(),
              "Photos");
    const QVariantMap script =
        items.callFor<QVariantMap>(QStringLiteral("script"), {root.value()}).value();
    EXPECT_EQ(script.value(ipc::kPreviewScriptNameKey), "Photos");
    // The expected uuid comes from the test's own store context, so the preview is compared with
    // the stored script and not with another answer from the engine.
    EXPECT_EQ(script.value(ipc::kPreviewScriptUUIDKey),
              context->fetch(QStringLiteral("RunScript")).value().first()->value(u"uuid"));
    // The same handle from either object.
    EXPECT_EQ(items.callFor<qulonglong>(QStringLiteral("previewRoot")).value(), root.value());
    EXPECT_EQ(client->runStatus().value(), model::kRunStatusPreviewReady);
}

TEST_F(EngineServerTest, ABatchServesOneTreePerMemberInOrder) {
    store::ManagedObject* photos = addRunScript(QStringLiteral("Photos"));
    store::ManagedObject* music = addRunScript(QStringLiteral("Music"));
    addBatchScript(QStringLiteral("Nightly"), {photos, music});
    const auto client = startInteractive(QStringLiteral("Nightly"));
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->registerClient().ok());
    ASSERT_TRUE(client->preparePreview().ok());
    ASSERT_EQ(waitForStatus(*client, {model::kRunStatusPreviewReady}),
              model::kRunStatusPreviewReady)
        << engineOutput().toStdString();

    const ipc::RemoteService items(ipc::ServiceAddress{ipc::BusKind::Session, client->serviceName(),
                                                       ipc::kPreviewItemsPath,
                                                       ipc::kPreviewItemInterface});
    const ipc::Reply<QList<quint64>> roots = client->previewRoots();
    ASSERT_TRUE(roots.ok()) << roots.error().toString().toStdString();
    QStringList names;
    for (quint64 handle : roots.value())
        names << items.callFor<QString>(QStringLiteral("displayName"), {handle}).value();
    // The members come in the batch's order, Photos before Music; sorting by name would turn them
    // round.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Photos"), QStringLiteral("Music")}));

    // The reverse of asking a plain script for previewRoots: a batch refuses previewRoot even
    // though its preview is ready.
    const ipc::Reply<quint64> root = client->previewRoot();
    ASSERT_FALSE(root.ok());
    EXPECT_TRUE(ipc::isEngineException(root.error()));
}
