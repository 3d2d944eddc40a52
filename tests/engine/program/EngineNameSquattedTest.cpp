/*
 * Plays out the case where another user already owns the bus name an engine would take, and checks
 * that the engine serves under a longer name and records it. The order matters: the engine's pid
 * is fixed first, then the names built from that pid are taken, then the observer listens, and
 * only then may the engine start. The announced name then carries the test forward: a client
 * connects by it, runs the script and leaves. The run log is read from disk once the engine has
 * ended.
 */
#include "core/ipc/Bus.h"
#include "core/ipc/BusNames.h"
#include "core/ipc/EngineClient.h"
#include "core/ipc/EngineIdentity.h"
#include "core/ipc/NotificationObserver.h"
#include "core/model/RunStatus.h"

#include "ProgramStores.h"
#include "engine/runlog/RunLogFiles.h"
#include "support/Programs.h"
#include "support/Skip.h"
#include "support/TempDir.h"

#include <QDirIterator>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

using namespace vorn;

namespace {

constexpr int kWaitMs = 60'000;

// The path of the file named `name` somewhere under `folder`; empty when there is none.
QString findFile(const QString& folder, const QString& name) {
    QDirIterator files(folder, {name}, QDir::Files, QDirIterator::Subdirectories);
    return files.hasNext() ? files.next() : QString();
}

} // namespace

TEST(EngineNameSquatted, ARootEngineServesUnderASuffixedNameAndItsRunSaysSo) {
    VORN_SKIP_UNLESS_ROOT();
    test::TempDir dir;
    const QString storePath = dir.filePath(QStringLiteral("Vorn6Pro.vorndata"));
    test::makeStoreWithRunScript(storePath, QStringLiteral("Photos"));

    // The engine to be, as the daemon starts one (no session bus: it serves on the system
    // bus): a shell that becomes the engine when told, so its pid is known beforehand.
    QProcess engine;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    engine.setProcessEnvironment(environment);
    engine.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // For sh -c the first word after the command text becomes $0 and the rest "$@", so the shell
    // turns into the engine with the store, the script name and -i as its arguments. exec keeps
    // the pid, and read holds everything back until a line arrives on standard input.
    engine.start(QStringLiteral("/bin/sh"),
                 {QStringLiteral("-c"), QStringLiteral("read go && exec \"$0\" \"$@\""),
                  test::builtProgram(QStringLiteral("vorn-engine")), storePath,
                  QStringLiteral("Photos"), QStringLiteral("-i")});
    ASSERT_TRUE(engine.waitForStarted(kWaitMs));
    const auto pid = static_cast<pid_t>(engine.processId());

    // An ordinary user holds the engine names of that pid and of the next few.
    QStringList squatted;
    // A pid of 4000 gives the names of 4000 up to 4007.
    for (pid_t next = pid; next < pid + 8; ++next)
        squatted << ipc::engineServiceName(next);
    QProcess squatter;
    squatter.start(QStringLiteral("setpriv"),
                   QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                               QStringLiteral("--clear-groups"), QStringLiteral(VORN_IPC_TEST_PEER),
                               QStringLiteral("own-and-stay"), QStringLiteral("system")} +
                       squatted);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // peek leaves the bytes in place for the readAll below. A helper that ended early also
            // stops the wait, and the next check then tells the two outcomes apart and shows its
            // error text.
            squatter.waitForReadyRead(10);
            return squatter.peek(64).contains("ready") ||
                   squatter.state() == QProcess::NotRunning;
        },
        kWaitMs));
    ASSERT_TRUE(squatter.readAll().contains("ready")) << squatter.readAllStandardError().toStdString();

    // A client learns of engines from their announcements.
    ipc::NotificationObserver observer({ipc::kEngineStartedNotification});
    QString announced;
    QObject::connect(&observer, &ipc::NotificationObserver::received,
                     [&announced](const ipc::Notification& n) { announced = n.object; });
    engine.write("go\n");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !announced.isEmpty() || engine.state() == QProcess::NotRunning; }, kWaitMs))
        << "the engine ended without serving";
    ASSERT_FALSE(announced.isEmpty());
    // With a pid of 4000 the announced name is the plain name of 4000 followed by ".x" and more,
    // and the pid must still be readable from it.
    EXPECT_TRUE(announced.startsWith(ipc::engineServiceName(pid) + QStringLiteral(".x")))
        << announced.toStdString();
    EXPECT_EQ(ipc::enginePidFromServiceName(announced), pid);

    // The client finds the engine it checked and has it run.
    const ipc::EngineClient client(ipc::BusKind::System, announced);
    ASSERT_TRUE(client.registerClient());
    ASSERT_TRUE(client.run());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // A failed run ends the wait as well, so it shows in the check below and not as a
            // timeout.
            const ipc::Reply<int> status = client.runStatus();
            return !status || status.value() == model::kRunStatusCompleted ||
                   status.value() == model::kRunStatusFailed;
        },
        kWaitMs));
    EXPECT_EQ(client.runStatus().value(), model::kRunStatusCompleted);
    // The engine has to end by itself after its client has left; nothing here kills it.
    ASSERT_TRUE(client.deregisterClient());
    ASSERT_TRUE(engine.waitForFinished(kWaitMs));
    EXPECT_EQ(engine.exitCode(), 0);
    squatter.kill();
    squatter.waitForFinished();

    // The run record holds an entry of the run as a whole that names both names.
    const auto reader = test::readStore(storePath);
    const auto records = reader->fetch(QStringLiteral("RunLog")).value();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records.first()->value(u"result").toInt(), 0);
    // The log file is named by the record's UUID.
    const QString logFile = findFile(dir.path(), records.first()->value(u"uuid").toString());
    ASSERT_FALSE(logFile.isEmpty());
    const auto entries = test::parseRunLog(test::fileBytes(logFile));
    ASSERT_TRUE(entries.has_value());
    bool named = false;
    for (const test::LoggedEntry& entry : *entries) {
        // Only an entry without an item speaks for the whole run, and details of 0 means there is
        // no record to look up in the "-D" file.
        if (entry.action != 5 || entry.item || entry.details == 0) continue;
        const test::PlistPtr details =
            test::detailsRecordAt(test::fileBytes(logFile + QStringLiteral("-D")), entry.details);
        ASSERT_TRUE(details);
        named = test::stringOf(plist_dict_get_item(details.get(), "TakenServiceName")) ==
                    ipc::engineServiceName(pid) &&
                test::stringOf(plist_dict_get_item(details.get(), "ServiceName")) == announced;
        EXPECT_TRUE(entry.events.empty()) << "a note, not a problem of the run";
    }
    EXPECT_TRUE(named);
}
