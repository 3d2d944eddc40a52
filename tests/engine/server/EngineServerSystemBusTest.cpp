#include "EngineProcessFixture.h"

#include "core/ipc/BusNames.h"
#include "core/ipc/IpcError.h"
#include "core/model/RunStatus.h"
#include "support/Skip.h"

#include <QFile>
#include <QTest>

#include <unistd.h>

using namespace vorn;

namespace {

// An engine started without a session bus, as the daemon starts it: it serves on the system
// bus, which every user reaches.
class EngineServerSystemBusTest : public test::EngineProcessFixture {
protected:
    QString startWithoutSessionBus(uid_t storeOwner) {
        const QByteArray folder = QFile::encodeName(dir.path());
        const QByteArray store = QFile::encodeName(storePath);
        EXPECT_EQ(::chown(folder.constData(), storeOwner, storeOwner), 0);
        EXPECT_EQ(::chmod(folder.constData(), 0755), 0);
        EXPECT_EQ(::chown(store.constData(), storeOwner, storeOwner), 0);
        observeFor(storeOwner);
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=/nonexistent/bus"));
        startEngine({storePath, QStringLiteral("Photos"), QStringLiteral("-i")}, environment);
        return waitForEngineStarted();
    }

    // Calls runStatus as another user: its exit status (0 answered, 1 refused) and its output.
    int callAs(uid_t uid, const QString& name, QString* output) {
        const QString id = QString::number(uid);
        QProcess caller;
        caller.setProcessChannelMode(QProcess::MergedChannels);
        caller.start(QStringLiteral("setpriv"),
                     {QStringLiteral("--reuid=") + id, QStringLiteral("--regid=") + id,
                      QStringLiteral("--clear-groups"), QStringLiteral(VORN_IPC_TEST_PEER),
                      QStringLiteral("call"), QStringLiteral("system"), name,
                      ipc::kEngineServerPath, ipc::kEngineServerInterface,
                      QStringLiteral("runStatus")});
        (void)QTest::qWaitFor([&] { return caller.state() == QProcess::NotRunning; }, kWaitMs);
        *output = QString::fromLocal8Bit(caller.readAll());
        return caller.exitStatus() == QProcess::NormalExit ? caller.exitCode() : -1;
    }
};

constexpr uid_t kNobody = 65534;
constexpr uid_t kSomeoneElse = 1; // an account of its own, unlike a bare number
const QString kRefusal = QStringLiteral("Only the store's owner and root may drive this engine");

} // namespace

TEST_F(EngineServerSystemBusTest, OnlyTheStoreOwnerAndRootMayDriveTheEngine) {
    VORN_SKIP_UNLESS_ROOT();
    struct Case {
        uid_t storeOwner;
        uid_t caller;
        bool admitted;
    };
    const Case cases[] = {
        {0, 0, true},
        {0, kNobody, false},
        {kNobody, kNobody, true},
        {kNobody, 0, true},
        {kNobody, kSomeoneElse, false},
    };
    addRunScript(QStringLiteral("Photos"));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "store owner " << c.storeOwner << ", caller " << c.caller);
        const QString name = startWithoutSessionBus(c.storeOwner);
        ASSERT_FALSE(name.isEmpty()) << engineOutput().toStdString();
        EXPECT_EQ(ipc::EngineClient::forService(name).bus(), ipc::BusKind::System);
        // The engine runs as the store's owner: a client serving that user talks to it, a client
        // serving another user finds an owner it doesn't trust, unless the engine runs as root.
        EXPECT_TRUE(ipc::EngineClient(ipc::BusKind::System, name, c.storeOwner).runStatus());
        const ipc::Reply<int> other =
            ipc::EngineClient(ipc::BusKind::System, name, kSomeoneElse).runStatus();
        EXPECT_EQ(other.ok(), c.storeOwner == 0);
        if (!other) {
            EXPECT_TRUE(ipc::isIpcError(other.error(), ipc::kUntrustedPeer));
        }

        QString output;
        const int status = callAs(c.caller, name, &output);
        if (c.admitted) {
            EXPECT_EQ(status, 0) << output.toStdString();
            EXPECT_EQ(output.trimmed(), QString::number(model::kRunStatusNone));
        } else {
            EXPECT_EQ(status, 1) << output.toStdString();
            EXPECT_TRUE(output.contains(kRefusal)) << output.toStdString();
        }
        engine->kill();
        engine->waitForFinished(kWaitMs);
    }
}
