#include "core/ipc/EngineIdentity.h"
#include "core/ipc/Bus.h"
#include "core/ipc/BusNames.h"
#include "core/ipc/EngineClient.h"
#include "core/ipc/IpcError.h"
#include "core/ipc/NotificationObserver.h"
#include "support/Skip.h"

#include "PeerProcess.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QUuid>

#include <gtest/gtest.h>

#include <optional>

using namespace vorn;
using namespace vorn::ipc;

namespace {

constexpr uid_t kRoot = 0;
constexpr uid_t kNobody = 65534;

// setpriv options that start the peer as uid. A real session bus admits only its own user; the
// test's private one admits anyone, so another user's peer is started without it (through env).
QStringList runAs(uid_t uid) {
    if (uid == kRoot) return {};
    const QString id = QString::number(uid);
    return {QStringLiteral("--reuid=") + id,
            QStringLiteral("--regid=") + id,
            QStringLiteral("--clear-groups"),
            QStringLiteral("env"),
            QStringLiteral("-u"),
            QStringLiteral("DBUS_SESSION_BUS_ADDRESS")};
}

// A notification sent by this process (root) on the system bus only.
void postOnSystemBusOnly(const QString& name, const QString& runUUID) {
    QDBusMessage signal =
        QDBusMessage::createSignal(kNotificationPath, kNotificationInterface, name);
    signal << QString() << QVariantMap{{kRunUUIDKey, runUUID}}
           << QUuid::createUuid().toString(QUuid::WithoutBraces);
    ASSERT_TRUE(busConnection(BusKind::System).send(signal));
}

} // namespace

TEST(EngineIdentity, OnlyTheExactEngineNameFormCarriesAPid) {
    const struct {
        QString name;
        std::optional<pid_t> pid;
    } cases[] = {
        {engineServiceName(42), 42},
        {engineServiceName(2147483647), 2147483647},
        // The name of an engine whose own name was taken.
        {engineServiceName(42) + QStringLiteral(".x0123456789abcdef"), 42},
        {engineServiceName(42) + QStringLiteral(".x") + QString(32, u'f'), 42},
        {engineServiceName(42) + QStringLiteral(".x") + QString(33, u'f'), std::nullopt},
        {engineServiceName(42) + QStringLiteral(".x"), std::nullopt},
        {engineServiceName(42) + QStringLiteral(".xABC"), std::nullopt},
        {engineServiceName(42) + QStringLiteral(".y1"), std::nullopt},
        {engineServiceName(42) + QStringLiteral(".x1.x2"), std::nullopt},
        {engineServiceName(42) + QStringLiteral("."), std::nullopt},
        {kEngineServiceNamePrefix + QStringLiteral(".x1"), std::nullopt},
        {kEngineServiceNamePrefix, std::nullopt},
        {kEngineServiceNamePrefix + QStringLiteral("042"), std::nullopt},
        {kEngineServiceNamePrefix + QStringLiteral("0"), std::nullopt},
        {kEngineServiceNamePrefix + QStringLiteral("4x"), std::nullopt},
        {kEngineServiceNamePrefix + QStringLiteral("-4"), std::nullopt},
        {kEngineServiceNamePrefix + QStringLiteral("2147483648"), std::nullopt},
        {kEngineServiceNamePrefix + QStringLiteral("99999999999"), std::nullopt},
        {QStringLiteral("org.vorn.enginex.pid4"), std::nullopt},
        {kVorndMonitorService, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(enginePidFromServiceName(c.name), c.pid) << c.name.toStdString();
}

TEST(EngineIdentity, ClientTalksOnlyToTheProcessTheNameCarriesRunningAsRootOrTheServedUser) {
    VORN_SKIP_UNLESS_ROOT();
    const struct {
        uid_t owner;
        bool ownPidName; // the owner serves the engine name of its own pid, else another pid's
        uid_t servedUser;
        bool trusted;
        bool suffixed = false; // the name carries a suffix after the pid
    } cases[] = {
        {kRoot, true, kRoot, true},
        {kRoot, true, kNobody, true}, // a root engine serves every user
        {kRoot, false, kRoot, false}, // squatting a name that isn't its own pid
        {kNobody, true, kRoot, false},
        {kNobody, true, kNobody, true},
        {kNobody, false, kNobody, false},
        {kRoot, true, kNobody, true, true},
        {kNobody, true, kRoot, false, true},
        {kNobody, true, kNobody, true, true},
        {kNobody, false, kNobody, false, true},
    };
    pid_t otherPid = 4242;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "owner " << c.owner << ", own pid " << c.ownPidName
                                        << ", served user " << c.servedUser << ", suffixed "
                                        << c.suffixed);
        const QString name = c.ownPidName ? (c.suffixed ? QStringLiteral("own-suffixed-engine-name")
                                                        : QStringLiteral("own-engine-name"))
                             : c.suffixed ? uniqueEngineServiceName(++otherPid)
                                          : engineServiceName(++otherPid);
        test::PeerProcess owner({QStringLiteral("serve"), QStringLiteral("system"), name},
                                runAs(c.owner));
        ASSERT_TRUE(owner.waitUntilReady()) << owner.standardError().toStdString();
        const QString served = owner.standardOutput().split(QLatin1Char('\n')).first();

        const EngineClient client(BusKind::System, served, c.servedUser);
        const Reply<QString> version = client.version();
        // The test peer is no engine: a client that talks to it gets its error reply.
        ASSERT_FALSE(version);
        EXPECT_EQ(isIpcError(version.error(), kUntrustedPeer), !c.trusted)
            << version.error().toString().toStdString();
        EXPECT_EQ(verifiedEngineOwner(BusKind::System, served, c.servedUser).ok(), c.trusted);
        // What a sender of signals is checked by: root goes, and an engine trusted as above.
        const QString sender =
            busConnection(BusKind::System).interface()->serviceOwner(served).value();
        EXPECT_EQ(isRootOrVerifiedEngine(BusKind::System, sender, c.servedUser),
                  c.owner == kRoot || c.trusted);
    }
}

TEST(EngineIdentity, AClientWithoutAnOwnerToCheckReportsTheEngineAbsent) {
    const Reply<int> status = EngineClient(BusKind::System, engineServiceName(4999)).runStatus();
    ASSERT_FALSE(status);
    EXPECT_TRUE(isIpcError(status.error(), kPeerAbsent)) << status.error().toString().toStdString();
}

TEST(EngineIdentity, SystemBusNotificationsComeOnlyFromRootOrAVerifiedEngineOfTheServedUser) {
    VORN_SKIP_UNLESS_ROOT();
    const struct {
        uid_t poster;
        bool asEngine; // the poster owns the engine name of its own pid while it posts
        uid_t servedUser;
        bool received;
        bool suffixed = false; // that name carries a suffix, its plain name having been taken
    } cases[] = {
        {kRoot, false, kRoot, true},
        {kNobody, false, kRoot, false},   // a forgery from an ordinary user
        {kNobody, false, kNobody, false}, // the served user's process, but no engine
        {kNobody, true, kRoot, false},    // an engine of someone else
        {kNobody, true, kNobody, true},
        {kNobody, true, kRoot, false, true},
        {kNobody, true, kNobody, true, true},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "poster " << c.poster << ", as engine " << c.asEngine
                                        << ", served user " << c.servedUser << ", suffixed "
                                        << c.suffixed);
        NotificationObserver observer({kRunCompletedNotification}, c.servedUser);
        QStringList runs;
        QObject::connect(
            &observer, &NotificationObserver::received,
            [&runs](const Notification& n) { runs << n.userInfo.value(kRunUUIDKey).toString(); });
        const QString posted = QStringLiteral("posted-%1").arg(++round);
        test::PeerProcess poster(
            {!c.asEngine  ? QStringLiteral("post")
             : c.suffixed ? QStringLiteral("post-as-suffixed-engine")
                          : QStringLiteral("post-as-engine"),
             kRunCompletedNotification, QString(), posted, QStringLiteral("all")},
            runAs(c.poster));
        if (c.asEngine)
            ASSERT_TRUE(poster.waitUntilReady()) << poster.standardError().toStdString();
        else
            ASSERT_EQ(poster.waitForExit(), 0) << poster.standardError().toStdString();
        // The poster's signal reached this process before a later one of this process's own.
        const QString sentinel = QStringLiteral("sentinel-%1").arg(round);
        postOnSystemBusOnly(kRunCompletedNotification, sentinel);
        ASSERT_TRUE(test::spinUntil([&] { return runs.contains(sentinel); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(runs.contains(posted), c.received) << runs.join(u' ').toStdString();
    }
}
