/*
 * Tests Vorn's D-Bus policy file against a real dbus-daemon instead of reading its rules.
 * PolicyBus starts a private bus with that file included, and peerOnBus runs the peer program with
 * this bus as its system bus, as root or as nobody. The peer's exit status then tells whether the
 * bus let it own a name or make a call. Both tests need root, because switching to another user
 * does.
 */
#include "core/ipc/BusNames.h"
#include "support/Skip.h"
#include "support/TempDir.h"

#include "PeerProcess.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

using namespace vorn;

namespace {
// A bus with the usual system-bus defaults (no names, no calls) plus Vorn's policy file.
class PolicyBus {
public:
    // Starts the daemon and waits until its address is known. A failure leaves address_ empty and
    // the reason in error_, so a test must check address() before using the bus.
    explicit PolicyBus(const QString& policyFile) {
        // The defaults deny owning names and sending method calls. The policy file is included
        // after them because later matching rules override earlier ones; placed first, its
        // allowances would be undone.
        const QString config =
            dir_.writeFile(QStringLiteral("system.conf"), R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <deny own="*"/>
    <deny send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_requested_reply="true" send_type="method_return"/>
    <allow send_requested_reply="true" send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow receive_type="signal"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus"/>
  </policy>
  <include>)" + policyFile.toLocal8Bit() + R"(</include>
</busconfig>
)");
        QProcess daemon;
        // With --fork the started process exits once the daemon runs in the background, so waiting
        // for it to finish doesn't wait for the bus to end. The address and the pid arrive on
        // standard output, one line each.
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--config-file=") + config, QStringLiteral("--fork"),
                      QStringLiteral("--print-address=1"), QStringLiteral("--print-pid=1")});
        daemon.waitForFinished(10000);
        error_ = QString::fromLocal8Bit(daemon.readAllStandardError());
        const QStringList lines =
            QString::fromLocal8Bit(daemon.readAllStandardOutput()).split(QLatin1Char('\n'));
        if (daemon.exitCode() != 0 || lines.size() < 2) return;
        address_ = lines.at(0).trimmed();
        pid_ = lines.at(1).trimmed().toInt();
    }
    ~PolicyBus() {
        // The forked daemon is no child of QProcess and has to be ended by pid. The check matters:
        // kill with pid 0 would signal the test's own process group.
        if (pid_ > 0) ::kill(pid_, SIGTERM);
    }
    const QString& address() const { return address_; }
    const QString& error() const { return error_; }

private:
    test::TempDir dir_;
    QString address_;
    QString error_;
    pid_t pid_ = 0;
};

// Clearing the supplementary groups matters as well as changing the ids, or the peer would keep
// root's groups.
const QStringList kAsNobody = {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                               QStringLiteral("--clear-groups")};

// Runs the peer program against the policy bus as its system bus.
int peerOnBus(const PolicyBus& bus, const QStringList& args, const QStringList& runAs = {},
              QString* output = nullptr) {
    // For "try-own" the status is 0 when the bus granted the name and 1 when it refused.
    test::PeerProcess peer(args, runAs, bus.address());
    const int status = peer.waitForExit();
    if (output) *output = peer.standardOutput().trimmed();
    return status;
}
} // namespace

TEST(BusPolicy, DaemonNamesAreRootsAndEngineNamesAnyUsers) {
    VORN_SKIP_UNLESS_ROOT();
    PolicyBus bus(qEnvironmentVariable("VORN_BUILD_DIR") +
                  QStringLiteral("/share/vorn/org.vorn.conf"));
    ASSERT_FALSE(bus.address().isEmpty()) << bus.error().toStdString();
    const QString system = QStringLiteral("system");

    EXPECT_EQ(
        peerOnBus(bus, {QStringLiteral("try-own"), system, ipc::kVorndStatusService}, kAsNobody),
        1);
    EXPECT_EQ(
        peerOnBus(bus, {QStringLiteral("try-own"), system, ipc::kVorndMonitorService}, kAsNobody),
        1);
    EXPECT_EQ(peerOnBus(bus, {QStringLiteral("try-own"), system, QStringLiteral("org.vorn.other")},
                        kAsNobody),
              1);
    // 4242 isn't the peer's own pid: the bus judges the name alone and doesn't tie it to the
    // process asking.
    EXPECT_EQ(peerOnBus(bus, {QStringLiteral("try-own"), system, ipc::engineServiceName(4242)},
                        kAsNobody),
              0);
    // What an engine whose own name is held takes instead.
    EXPECT_EQ(peerOnBus(bus,
                        {QStringLiteral("try-own"), system, ipc::uniqueEngineServiceName(4242)},
                        kAsNobody),
              0);
    // The same name as nobody was refused above, now asked for as root, which shows that the user
    // made the difference.
    EXPECT_EQ(peerOnBus(bus, {QStringLiteral("try-own"), system, ipc::kVorndMonitorService}), 0);
}

TEST(BusPolicy, AnyUserReachesTheDaemon) {
    VORN_SKIP_UNLESS_ROOT();
    PolicyBus bus(qEnvironmentVariable("VORN_BUILD_DIR") +
                  QStringLiteral("/share/vorn/org.vorn.conf"));
    ASSERT_FALSE(bus.address().isEmpty()) << bus.error().toStdString();

    test::PeerProcess daemon({QStringLiteral("fake-vornd-status")}, {}, bus.address());
    ASSERT_TRUE(daemon.waitUntilReady()) << daemon.standardError().toStdString();

    QString version;
    EXPECT_EQ(peerOnBus(bus,
                        {QStringLiteral("call"), QStringLiteral("system"), ipc::kVorndStatusService,
                         ipc::kVorndStatusPath, ipc::kVorndStatusInterface,
                         QStringLiteral("versionString")},
                        kAsNobody, &version),
              0);
    EXPECT_EQ(version, QStringLiteral("6.5.6"));
}
