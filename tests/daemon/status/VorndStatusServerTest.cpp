/*
 * Runs the status server on the system bus and calls it as clients would: for its version, the
 * wake flag and putting the computer to sleep. A change of the flag ends in a marker file on disk
 * and in a call to the scheduler, here a counter; sleep ends in a call of systemctl, here a
 * recording script. The calls go out over a client connection of their own, or through dbus-send
 * under an ordinary account for the refusals. The flag is switched off before and after each test
 * because its file outlives the server.
 */
#include "daemon/status/VorndStatusServer.h"

#include "core/ipc/BusNames.h"
#include "core/util/Paths.h"
#include "core/util/ToolRunner.h"
#include "daemon/scheduler/ScheduledStores.h"
#include "daemon/status/VorndPrefs.h"

#include "support/Skip.h"
#include "support/SystemUsers.h"
#include "support/TempDir.h"
#include "support/VolumeFixtures.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <pwd.h>

using namespace vorn;

namespace {

// Takes the scheduler's place and counts how often the server tells it to drop its next activity
// date.
struct CountingWaking : daemon::SchedulerWaking {
    void clearNextActivityDate() override { ++clears; }
    // Atomic, so that the count may be raised on another thread than the one that reads it.
    std::atomic<int> clears{0};
};

class VorndStatusServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(paths::applicationSupportDir(paths::FolderDomain::Local).isEmpty());
        // Set directly and before the server starts, so it isn't counted as a change by the
        // scheduler above.
        ASSERT_TRUE(daemon::VorndPrefs::setWakeBeforeScheduledRuns(false).ok());
        standIns.record(tools, QStringLiteral("systemctl"));
        auto started = daemon::VorndStatusServer::start(scheduler);
        ASSERT_TRUE(started.ok()) << started.error().toString().toStdString();
        server = std::move(*started);
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        // The server goes first, so that no call can switch the flag on again after it was
        // cleared.
        server.reset();
        ASSERT_TRUE(daemon::VorndPrefs::setWakeBeforeScheduledRuns(false).ok());
    }

    // Through a connection of its own, as another process of this user would call.
    QDBusMessage call(const QString& method, const QVariantList& arguments = {}) {
        QDBusConnection client =
            QDBusConnection::connectToBus(QDBusConnection::SystemBus, QStringLiteral("client"));
        QDBusMessage message = QDBusMessage::createMethodCall(
            ipc::kVorndStatusService, ipc::kVorndStatusPath, ipc::kVorndStatusInterface, method);
        message.setArguments(arguments);
        // Waits up to 10 seconds. A refusal or a timeout comes back as an error message, so
        // callers check the reply's type before they read its values.
        return client.call(message, QDBus::Block, 10000);
    }
    // The same from an ordinary account without the administrator right.
    ToolResult callAsNobody(const QString& method, const QStringList& arguments = {}) {
        ToolOptions options;
        options.user = ToolUser{test::kNobody, test::kNobody, {}};
        // With --print-reply dbus-send waits for the answer; an error reply makes it exit with a
        // failure and print the error's name to standard error. Arguments carry their type in
        // front, as in boolean:true.
        auto ran = ToolRunner::run(
            QStringLiteral("dbus-send"),
            QStringList{QStringLiteral("--system"), QStringLiteral("--print-reply"),
                        QStringLiteral("--dest=") + ipc::kVorndStatusService, ipc::kVorndStatusPath,
                        ipc::kVorndStatusInterface + QLatin1Char('.') + method} +
                arguments,
            options);
        EXPECT_TRUE(ran.ok());
        return ran.ok() ? *ran : ToolResult{};
    }
    QList<QStringList> systemctlCalls() const {
        return standIns.recordedCalls(tools, QStringLiteral("systemctl"));
    }
    // False both when the file is missing and when it has content, so a true answer proves the
    // bare marker.
    bool wakeFileIsThereAndEmpty() const {
        const QFileInfo info(daemon::VorndPrefs::wakeFlagPath());
        return info.exists() && info.size() == 0;
    }

    test::TempDir tools;
    test::ToolStandIns standIns;
    // Declared before the server that is given it, so that it is destroyed after the server.
    CountingWaking scheduler;
    std::unique_ptr<daemon::VorndStatusServer> server;
};

} // namespace

TEST_F(VorndStatusServerTest, AnswersItsVersionAndTheWakeFlag) {
    QDBusMessage reply = call(QStringLiteral("versionString"));
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(reply.arguments().value(0).toString(), QStringLiteral("6.5.6"));

    reply = call(QStringLiteral("wakeOnSchedule"));
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    EXPECT_FALSE(reply.arguments().value(0).toBool());
}

TEST_F(VorndStatusServerTest, TheWakeFlagIsAnEmptyMarkerAndEveryChangeWakesTheScheduler) {
    // Each value is sent twice. The second time leaves the marker as it was but must still reach
    // the scheduler, so the count goes 1, 2, 3, 4.
    const struct {
        bool wake;
        bool marker;
    } steps[] = {{true, true}, {true, true}, {false, false}, {false, false}};
    int changes = 0;
    for (const auto& step : steps) {
        const QDBusMessage reply = call(QStringLiteral("setWakeOnSchedule"), {step.wake});
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        EXPECT_EQ(wakeFileIsThereAndEmpty(), step.marker);
        EXPECT_EQ(call(QStringLiteral("wakeOnSchedule")).arguments().value(0).toBool(), step.wake);
        EXPECT_EQ(scheduler.clears.load(), ++changes);
    }
}

TEST_F(VorndStatusServerTest, SleepIsAskedOfTheSystemAndItsFailureAnswered) {
    QDBusMessage reply = call(QStringLiteral("sleepComputerNow"));
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(reply.arguments().value(0).toInt(), 0);
    // Exactly one call, with "suspend" as its only argument.
    EXPECT_EQ(systemctlCalls(), QList<QStringList>{{QStringLiteral("suspend")}});

    // Replaces the recording script with one that ends in exit code 3. The failure then travels as
    // a number other than 0 in a normal reply, not as a bus error.
    standIns.record(tools, QStringLiteral("systemctl"), "exit 3\n");
    reply = call(QStringLiteral("sleepComputerNow"));
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    EXPECT_NE(reply.arguments().value(0).toInt(), 0);
}

TEST_F(VorndStatusServerTest, AnOrdinaryUserMayAskButNeitherSleepNorChangeTheFlag) {
    // Starting dbus-send under another account takes root.
    VORN_SKIP_UNLESS_ROOT();
    ToolResult asked = callAsNobody(QStringLiteral("versionString"));
    EXPECT_TRUE(asked.succeeded()) << asked.standardError.toStdString();
    EXPECT_TRUE(asked.standardOutput.contains("6.5.6"));

    ToolResult refused =
        callAsNobody(QStringLiteral("setWakeOnSchedule"), {QStringLiteral("boolean:true")});
    EXPECT_FALSE(refused.succeeded());
    // The error's name tells a refusal by the server apart from a call that failed for another
    // reason, such as a service that wasn't found.
    EXPECT_TRUE(refused.standardError.contains(ipc::kMonitorRefusedError.toUtf8()))
        << refused.standardError.toStdString();
    // The refusal has to come before any effect: no marker file was made and the scheduler wasn't
    // told.
    EXPECT_FALSE(QFileInfo::exists(daemon::VorndPrefs::wakeFlagPath()));
    EXPECT_EQ(scheduler.clears.load(), 0);

    refused = callAsNobody(QStringLiteral("sleepComputerNow"));
    EXPECT_FALSE(refused.succeeded());
    EXPECT_TRUE(systemctlCalls().isEmpty());
}
