// The real daemon hands an ordinary user's engine (nobody's) a copy of the store of a root; the
// user leaves beside it a journal that names a file of root's, hoping the daemon rolls the
// journal back as root and so deletes the file.
#include "StillpassRunFixture.h"

#include "support/HotJournal.h"
#include "support/SystemUsers.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUuid>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace vorn;
using test::kNobody;
using test::nativePath;

namespace {

struct HandedStoreDaemonTest : test::StillpassRunFixture {
    void SetUp() override {
        StillpassRunFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The script store and the root are nobody's.
        for (const QString& path : {storePath, source()})
            ASSERT_EQ(::chown(nativePath(path).constData(), kNobody, kNobody), 0);
        const QString secret = work.makeFolder(QStringLiteral("secret"));
        ASSERT_EQ(::chmod(nativePath(secret).constData(), 0700), 0);
        victim = work.writeFile(QStringLiteral("secret/root's file"), "root's own\n");
        ASSERT_EQ(::chmod(nativePath(victim).constData(), 0600), 0);
    }

    // A run of the root by an engine of nobody's: the store handed to it, and the process,
    // whose end ends the run.
    struct Run {
        std::unique_ptr<QProcess> engine;
        QString storeUUID;
        QString handedCopy;
    };
    Run startRun() {
        Run run;
        run.engine = std::make_unique<QProcess>();
        run.engine->start(QStringLiteral("setpriv"),
                          {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                           QStringLiteral("--clear-groups"), QStringLiteral(VORN_IPC_TEST_PEER),
                           QStringLiteral("start-run"), rootUUID, storePath, source()});
        QByteArray said;
        const QDeadlineTimer deadline(20'000);
        while (!said.contains("ready") && !deadline.hasExpired() &&
               run.engine->state() != QProcess::NotRunning) {
            run.engine->waitForReadyRead(100);
            said += run.engine->readAllStandardOutput();
        }
        run.storeUUID = QString::fromUtf8(said.split('\n').value(0));
        run.handedCopy = monitorDataFolder() + QStringLiteral("/65534/") + run.storeUUID;
        EXPECT_TRUE(QFile::exists(run.handedCopy))
            << said.toStdString() << run.engine->readAllStandardError().toStdString();
        return run;
    }
    void endRun(Run& run) {
        run.engine->kill();
        run.engine->waitForFinished();
    }

    // What the engine does at the end of a complete run: marks its copy valid.
    static void validate(const Run& run) {
        QProcess sqlite;
        sqlite.start(QStringLiteral("sqlite3"),
                     {run.handedCopy, QStringLiteral("UPDATE RootInfo SET validData = 1;")});
        ASSERT_TRUE(sqlite.waitForFinished(30'000));
        ASSERT_EQ(sqlite.exitCode(), 0) << sqlite.readAllStandardError().toStdString();
    }

    QString handover(const Run& run, const char* validity) const {
        return QStringLiteral("Handing store %1 of root %2 to engine %3: its Stillpass data is %4")
            .arg(run.storeUUID, rootUUID)
            .arg(run.engine->processId())
            .arg(QLatin1String(validity));
    }

    QString victim;
    const QString rootUUID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
};

} // namespace

TEST_F(HandedStoreDaemonTest, AJournalLeftBesideTheHandedStoreIsRefusedAndRootsFileIsKept) {
    // A complete run: its store comes back valid, and the next run is handed valid data.
    Run first = startRun();
    validate(first);
    endRun(first);
    Run second = startRun();
    ASSERT_TRUE(waitForDaemonLog(handover(second, "valid"))) << daemonLog().toStdString();

    // The user's journal beside the copy names root's file.
    test::writeHotJournal(second.handedCopy, victim);
    const QString journal = second.handedCopy + QStringLiteral("-journal");
    ASSERT_EQ(::chown(nativePath(journal).constData(), kNobody, kNobody), 0);
    endRun(second);
    EXPECT_TRUE(waitForDaemonLog(QStringLiteral("Refused the monitor-data store ") +
                                 second.storeUUID))
        << daemonLog().toStdString();
    EXPECT_TRUE(daemonLog().contains(QStringLiteral("journal beside it that the daemon didn't "
                                                    "write")))
        << daemonLog().toStdString();
    EXPECT_EQ(contentsOf(victim), "root's own\n");
    EXPECT_FALSE(QFile::exists(second.handedCopy));
    EXPECT_FALSE(QFile::exists(journal));

    // What the run didn't handle is lost with it: the next run lists every folder.
    Run third = startRun();
    EXPECT_TRUE(waitForDaemonLog(handover(third, "not valid"))) << daemonLog().toStdString();
    endRun(third);
    EXPECT_EQ(daemon.state(), QProcess::Running);
    EXPECT_EQ(contentsOf(victim), "root's own\n");
}
