/*
 * Checks that one instance of the program runs at a time and that a later start hands over what it
 * was given. The first test claims the instance inside the test process and starts the built
 * program against it; the last lets the built program play both parts. Between them, the choice of
 * the argument to hand over is tested without any process. runSecondInstance() serves both process
 * tests, and the instances meet on the session bus.
 */
#include "app/startup/SingleInstance.h"
#include "app/base/ApplicationIdentity.h"
#include "core/ipc/IpcError.h"
#include "support/Programs.h"
#include "support/TempDir.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vorn;

namespace {

// Starts the program and waits for it with the event loop running, so this process (the first
// instance) answers it meanwhile.
// The program's surroundings with a home of its own.
QProcessEnvironment programEnvironment(const test::TempDir& home) {
    // Everything else is inherited, so the started program looks for the session bus where this
    // process does, while its data and settings stay in the temporary home.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    return environment;
}

// Answers the exit code, or -1 if the program crashed or was still running after 60 seconds. The
// output holds both channels, for the failure message.
int runSecondInstance(const QStringList& arguments, QByteArray* output) {
    test::TempDir home;
    QProcess second;
    second.setProcessEnvironment(programEnvironment(home));
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(test::builtProgram(QStringLiteral("vorn-pro")), arguments);
    QEventLoop loop;
    QObject::connect(&second, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    // A process that is no longer running would send no finished signal to end the loop, which
    // would then last until the timer.
    if (second.state() != QProcess::NotRunning) loop.exec();
    *output = second.readAll();
    // Still running here means that the timer ended the loop. The process is killed and waited
    // for, so that none outlives the call.
    if (second.state() != QProcess::NotRunning) {
        second.kill();
        second.waitForFinished();
        return -1;
    }
    return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
}

} // namespace

TEST(SingleInstance, ASecondStartHandsItsLinkOrItsActivationToTheFirstAndEnds) {
    auto first = app::SingleInstance::claim();
    ASSERT_TRUE(first.ok()) << first.error().toString().toStdString();
    // The claim is refused even within the process that holds it. The first one must stay alive
    // for the cases below, which start programs against it.
    auto again = app::SingleInstance::claim();
    ASSERT_FALSE(again.ok());
    EXPECT_TRUE(ipc::isIpcError(again.error(), ipc::kNameTaken));

    // Each start causes either an activation or a link, not both. A plain path arrives as a file
    // URL.
    const struct {
        QStringList arguments;
        int activations;
        QStringList links;
    } cases[] = {
        {{}, 1, {}},
        {{QStringLiteral("vornpro://prefs/helper")}, 0, {QStringLiteral("vornpro://prefs/helper")}},
        // A file opened from the file manager, for the decryption tool.
        {{QStringLiteral("/srv/backup/report.pdf.vornencrypted")},
         0,
         {QStringLiteral("file:///srv/backup/report.pdf.vornencrypted")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        // Fresh spies for each case, so the counts start at zero. The signals arrive while
        // runSecondInstance() runs its event loop, so they can be counted as soon as it returns.
        QSignalSpy activated(first->get(), &app::SingleInstance::activationRequested);
        QSignalSpy opened(first->get(), &app::SingleInstance::urlReceived);
        QByteArray output;
        EXPECT_EQ(runSecondInstance(c.arguments, &output), 0) << output.toStdString();
        EXPECT_EQ(activated.size(), c.activations);
        // Comparing the whole list catches a link that is missing, repeated or altered.
        QStringList links;
        for (const QList<QVariant>& signal : opened)
            links << signal.at(0).toUrl().toString();
        EXPECT_EQ(links, c.links);
    }
}

// The words of an ordinary option, "-platform offscreen", must not be taken for files, and an
// option ahead of a link must not hide it.
TEST(SingleInstance, OnlyALinkOrAFileAmongTheArgumentsIsHandedOver) {
    const struct {
        QStringList arguments;
        QString link; // empty: none
    } cases[] = {
        {{}, {}},
        {{QStringLiteral("-platform"), QStringLiteral("offscreen")}, {}},
        {{QStringLiteral("/home/someone/report.pdf.vornencrypted")},
         QStringLiteral("file:///home/someone/report.pdf.vornencrypted")},
        {{QStringLiteral("file:///home/someone/Photos")}, QStringLiteral("file:///home/someone/Photos")},
        {{QStringLiteral("--verbose"), QStringLiteral("vornpro://prefs/updates")},
         QStringLiteral("vornpro://prefs/updates")},
    };
    for (const auto& c : cases) {
        // No URL is compared as an empty string, which is how the table writes "none".
        const std::optional<QUrl> url = app::SingleInstance::urlArgument(c.arguments);
        EXPECT_EQ(url ? url->toString() : QString(), c.link)
            << c.arguments.join(u' ').toStdString();
    }
}

TEST(SingleInstance, TheProgramRunsOverItsStoreUntilClosedAndTakesTheNextStartIntoItself) {
    test::TempDir home;
    QProcess first;
    first.setProcessEnvironment(programEnvironment(home));
    first.setProcessChannelMode(QProcess::ForwardedChannels);
    first.start(test::builtProgram(QStringLiteral("vorn-pro")));
    ASSERT_TRUE(first.waitForStarted());
    // The home's full path is appended to the system root: root "/r/" and home "/tmp/x" give
    // "/r/tmp/x/data/Vorn/Vorn6Pro.vorndata", the doubled slash folded by cleanPath.
    const QString store = QDir::cleanPath(qEnvironmentVariable("VORN_SYSTEM_ROOT") +
                                          home.filePath(QStringLiteral("data/Vorn/")) +
                                          QStringLiteral("Vorn6Pro.vorndata"));
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    // Launching takes what it takes; the wait is only a bound on a hang.
    const QDeadlineTimer deadline(60000);
    // Waits for both the bus name and the store, whichever comes last. qWait keeps events flowing,
    // without which state() would not notice that the program has ended. The loop also stops on an
    // early end or the deadline, so the checks after it tell these apart.
    while (!(bus->isServiceRegistered(app::kApplicationServiceName) && QFile::exists(store)) &&
           first.state() == QProcess::Running && !deadline.hasExpired())
        QTest::qWait(50);
    ASSERT_EQ(first.state(), QProcess::Running) << "the program ended by itself";
    ASSERT_TRUE(QFile::exists(store));

    QByteArray output;
    // This start has a different home, so it is the shared bus and not the store that makes it
    // give way.
    EXPECT_EQ(runSecondInstance({}, &output), 0) << output.toStdString();
    // Gives the first instance time to act on the activation, so that a crash caused by it would
    // show in the next check.
    QTest::qWait(200);
    EXPECT_EQ(first.state(), QProcess::Running);
    first.terminate();
    EXPECT_TRUE(first.waitForFinished(30000));
}
