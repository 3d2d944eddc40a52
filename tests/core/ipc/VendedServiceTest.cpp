/*
 * Checks that an object vended on the session bus can be called from another process, and that its
 * name and object path are given up again. Each test hands a Probe to VendedService::vend, then
 * either lets a peer program call whoCalls or finds out by a lookup or a second vend what is still
 * taken. The service lasts as long as the vended value, so that value has to stay in scope while a
 * peer calls.
 */
#include "core/ipc/VendedService.h"

#include "core/ipc/BusNames.h"
#include "core/ipc/CallerIdentity.h"
#include "core/ipc/IpcError.h"
#include "core/ipc/RemoteService.h"
#include "support/Skip.h"

#include "PeerProcess.h"

#include <QDBusContext>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace vorn;
using namespace vorn::ipc;

namespace {
// Served in the test process; the peer program calls it from outside.
class Probe : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.vorn.TestProbe")
public slots:
    // callerUid reads the caller from this object's QDBusContext, which is filled in during a call
    // over the bus. A failure is returned as its text, so the reason appears in the peer's output
    // when the comparison fails.
    QString whoCalls() {
        const Result<uid_t> uid = callerUid(*this);
        return uid ? QString::number(uid.value()) : uid.error().toString();
    }
};

const QString kProbePath = QStringLiteral("/org/vorn/Probe");

// An empty runAs leaves the peer under the test's own uid, which the first test relies on.
test::PeerProcess callProbe(const QString& name, const QStringList& runAs = {}) {
    return test::PeerProcess({QStringLiteral("call"), QStringLiteral("session"), name, kProbePath,
                              QStringLiteral("org.vorn.TestProbe"), QStringLiteral("whoCalls")},
                             runAs);
}

bool nameIsOwned(const QString& name) {
    return RemoteService(ServiceAddress{BusKind::Session, name, kProbePath, {}}).isPresent();
}
} // namespace

TEST(VendedService, ServesAnotherProcessUnderItsName) {
    Probe probe;
    const QString name = engineServiceName(::getpid());
    auto vended = VendedService::vend(BusKind::Session, name, kProbePath, &probe,
                                      QDBusConnection::ExportAllSlots);
    ASSERT_TRUE(vended.ok()) << vended.error().toString().toStdString();
    EXPECT_EQ(vended.value()->serviceName(), name);

    test::PeerProcess caller = callProbe(name);
    EXPECT_EQ(caller.waitForExit(), 0) << caller.standardError().toStdString();
    EXPECT_EQ(caller.standardOutput().trimmed(), QString::number(::getuid()));
}

TEST(VendedService, CallerUidIsTheCallingUser) {
    VORN_SKIP_UNLESS_ROOT();
    Probe probe;
    auto vended = VendedService::vend(BusKind::Session, QStringLiteral("org.vorn.test.probe"),
                                      kProbePath, &probe, QDBusConnection::ExportAllSlots);
    ASSERT_TRUE(vended.ok());
    // The peer runs as uid 65534 while the service stays root, so an answer of 0, the service's
    // own uid, would fail the test.
    test::PeerProcess caller =
        callProbe(QStringLiteral("org.vorn.test.probe"),
                  {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                   QStringLiteral("--clear-groups")});
    EXPECT_EQ(caller.waitForExit(), 0) << caller.standardError().toStdString();
    EXPECT_EQ(caller.standardOutput().trimmed(), QStringLiteral("65534"));
}

TEST(VendedService, NameOwnedElsewhereIsRefusedAndLeavesNothingBehind) {
    const QString taken = QStringLiteral("org.vorn.test.taken");
    test::PeerProcess owner({QStringLiteral("serve"), QStringLiteral("session"), taken});
    // The peer must own the name before vend asks for it, or vend could get there first and
    // succeed.
    ASSERT_TRUE(owner.waitUntilReady());

    Probe probe;
    auto refused = VendedService::vend(BusKind::Session, taken, kProbePath, &probe,
                                       QDBusConnection::ExportAllSlots);
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(isIpcError(refused.error(), kNameTaken));
    // The object registered before the name was asked for went with the failure.
    auto other = VendedService::vend(BusKind::Session, QStringLiteral("org.vorn.test.other"),
                                     kProbePath, &probe, QDBusConnection::ExportAllSlots);
    // Same probe and same path as in the refused call: a leftover registration would still occupy
    // kProbePath and make this vend fail.
    EXPECT_TRUE(other.ok());
}

TEST(VendedService, NameAndObjectGoWithTheVendor) {
    Probe probe;
    const QString name = QStringLiteral("org.vorn.test.shortlived");
    {
        auto vended = VendedService::vend(BusKind::Session, name, kProbePath, &probe,
                                          QDBusConnection::ExportAllSlots);
        ASSERT_TRUE(vended.ok());
        EXPECT_TRUE(nameIsOwned(name));
    }
    // Leaving the block destroyed the service and released the name; the second vend shows that
    // the path is free too.
    EXPECT_FALSE(nameIsOwned(name));
    auto again = VendedService::vend(BusKind::Session, name, kProbePath, &probe,
                                     QDBusConnection::ExportAllSlots);
    EXPECT_TRUE(again.ok());
}

#include "VendedServiceTest.moc"
