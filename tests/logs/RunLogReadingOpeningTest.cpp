/*
 * Checks how a reader behaves when the log file isn't there or can't be read. For a finished run,
 * the log's path is spoiled in several ways and the reader must report an errno on the root item,
 * or nothing if the file is just missing, and keep the stored counts. For a run still in progress,
 * a missing file means waiting: the log is moved aside, put back, and must then be picked up.
 */
#include "FakeEngine.h"
#include "ReaderFixture.h"

#include "core/codes/EventCodes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTest>

#include <cerrno>
#include <unistd.h>

using namespace vorn;
using test::codesOf;

namespace {

using RunLogReadingOpening = test::ReaderFixture;

constexpr quint8 kCopy = 3;

} // namespace

TEST_F(RunLogReadingOpening, ALogThatCantBeOpenedOrReadIsReportedAndLeavesTheCountsAlone) {
    run->beginLogEntry(QStringLiteral("a"), kCopy);
    endRun();
    struct Case {
        const char* what;
        std::function<void(const QString& path)> spoil;
        QList<int> codes;
        int errorCode;
    };
    const std::vector<Case> cases = {
        {"missing: nothing to say", [](const QString& path) { QFile::remove(path); }, {}, 0},
        {"a link to itself",
         [](const QString& path) {
             // The log written above still occupies the path, and symlink() fails with EEXIST on
             // an existing name.
             QFile::remove(path);
             ASSERT_EQ(::symlink(QFile::encodeName(path).constData(),
                                 QFile::encodeName(path).constData()),
                       0);
         },
         {event::kCouldntOpenLog},
         ELOOP},
        {"a folder: opened, but no read succeeds",
         [](const QString& path) {
             QFile::remove(path);
             ASSERT_TRUE(QDir().mkdir(path));
         },
         {event::kCouldntOpenLog},
         EISDIR},
    };
    for (const Case& c : cases) {
        c.spoil(logPath());
        // A fresh reader for each case, so that the path is opened again in its new state.
        reader.reset();
        logs::RunLogReading* log = readRun();
        EXPECT_EQ(codesOf(log->rootLogItem()->events()), c.codes) << c.what;
        if (!c.codes.isEmpty()) {
            logs::Event* e = log->rootLogItem()->events().first();
            EXPECT_EQ(e->errorDomain(), 3) << c.what;
            EXPECT_EQ(e->errorCode(), c.errorCode) << c.what;
        }
        EXPECT_EQ(log->numSuccesses(), 1u) << c.what; // not "corrected" to nothing
        // Clears whatever the case left: the first call takes a folder, the second a link, which
        // QDir doesn't see as an existing folder.
        QDir(logPath()).removeRecursively();
        QFile::remove(logPath());
    }
}

TEST_F(RunLogReadingOpening, AReaderWaitsForTheLogOfARunInProgressToAppear) {
    test::FakeEngine engine;
    run->beginLogEntry(QStringLiteral("a"), kCopy);
    run->endLogEntry();
    run->setEnginePID(engine.pid());
    saveWriter();
    const QString path = logPath(), aside = path + QStringLiteral(".aside");
    ASSERT_TRUE(QFile::rename(path, aside)); // not there yet

    logs::RunLogReading* log = reading();
    log->rootLogItem();
    QTest::qWait(1200); // a few tries at 500 ms
    EXPECT_FALSE(log->loadComplete());
    ASSERT_TRUE(QFile::rename(aside, path));
    // Read while the run goes on: the reader found the file on one of its tries.
    QElapsedTimer waited;
    waited.start();
    while (log->numEventsRead() == 0 && waited.elapsed() < 60000)
        QTest::qWait(50);
    EXPECT_EQ(log->numEventsRead(), 1u);
    EXPECT_FALSE(log->loadComplete());
    // Ends the run for the reader, which until this is saved keeps waiting for more entries.
    run->setResult(0);
    saveWriter();
    QEventLoop loop;
    QObject::connect(log, &logs::RunLogReading::viewResetRequested, &loop, &QEventLoop::quit);
    // Without this check, a load that had already completed could leave the loop waiting for a
    // signal that was emitted before.
    if (!log->loadComplete()) loop.exec();
    EXPECT_TRUE(test::itemAt(log->rootLogItem(), "a"));
}
