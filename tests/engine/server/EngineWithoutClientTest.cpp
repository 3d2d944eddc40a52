#include "EngineProcessFixture.h"

#include "core/ipc/BusNames.h"
#include "core/ipc/RemoteService.h"
#include "core/model/RunStatus.h"

#include <QTest>

using namespace vorn;

namespace {

// An interactive engine whose first-client wait is short, so that the test needn't sit out 30 s.
class EngineWithoutClientTest : public test::EngineProcessFixture {
protected:
    static constexpr int kClientWaitMs = 300;
    // Longer than the test waits for the engine to end.
    static constexpr int kLongClientWaitMs = 10 * kWaitMs;

    QString startInteractive(const QString& script, int clientWaitMs = kClientWaitMs) {
        addRunScript(script);
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("VORN_ENGINE_CLIENT_WAIT_MS"),
                           QString::number(clientWaitMs));
        startEngine({storePath, script, QStringLiteral("-i")}, environment);
        return waitForEngineStarted();
    }
};

} // namespace

TEST_F(EngineWithoutClientTest, AnEngineNoClientStaysWithEndsByItself) {
    struct Case {
        const char* what;
        QStringList calls;  // in order, by one caller
        int clientWaitMs;   // how long the engine waits for a first client
        QList<int> results; // of the run records it leaves
    };
    const Case cases[] = {
        {"nothing asked of it", {}, kClientWaitMs, {}},
        // Nobody is there to run or cancel the preview: it ends canceled.
        {"a preview prepared without registering",
         {QStringLiteral("preparePreview")},
         kClientWaitMs,
         {2}},
        // What an application sends an engine it no longer wants: the engine needn't wait.
        {"sent away unregistered",
         {QStringLiteral("cancel"), QStringLiteral("deregisterClient")},
         kLongClientWaitMs,
         {}},
        {"a client that came and went without asking anything",
         {QStringLiteral("registerClient"), QStringLiteral("deregisterClient")},
         kLongClientWaitMs,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qsizetype recordsBefore = runRecords().size();
        const QString name = startInteractive(QString::fromLatin1(c.what), c.clientWaitMs);
        ASSERT_FALSE(name.isEmpty()) << engineOutput().toStdString();
        const ipc::EngineClient caller = ipc::EngineClient::forService(name);
        for (const QString& call : c.calls)
            ASSERT_TRUE(
                ipc::RemoteService(ipc::ServiceAddress{caller.bus(), name, ipc::kEngineServerPath,
                                                       ipc::kEngineServerInterface})
                    .call(call)
                    .ok());

        EXPECT_EQ(waitForEngineExit(), 0) << engineOutput().toStdString();
        QList<int> results;
        for (const QVariantMap& record : runRecords().mid(recordsBefore))
            results << record.value(QStringLiteral("result")).toInt();
        EXPECT_EQ(results, c.results);
    }
}

TEST_F(EngineWithoutClientTest, AClientThatRegisteredInTimeKeepsTheEngine) {
    const QString name = startInteractive(QStringLiteral("Photos"));
    ASSERT_FALSE(name.isEmpty()) << engineOutput().toStdString();
    const ipc::EngineClient client = ipc::EngineClient::forService(name);
    ASSERT_TRUE(client.registerClient().ok());

    // Well past the wait, the engine still serves its client and runs for it.
    QTest::qWait(kClientWaitMs * 5);
    ASSERT_TRUE(engineIsRunning()) << engineOutput().toStdString();
    ASSERT_TRUE(client.run().ok());
    EXPECT_EQ(waitForStatus(client, {model::kRunStatusCompleted}), model::kRunStatusCompleted);
    ASSERT_TRUE(client.deregisterClient().ok());
    EXPECT_EQ(waitForEngineExit(), 0) << engineOutput().toStdString();
}
