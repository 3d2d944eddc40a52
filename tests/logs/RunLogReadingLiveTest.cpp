#include "FakeEngine.h"
#include "ReaderFixture.h"

#include "core/codes/EventCodes.h"
#include "support/LogCapture.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>

#include <future>
#include <thread>

using namespace vorn;
using test::itemAt;

namespace {

using RunLogReadingLive = test::ReaderFixture;

constexpr quint8 kCopy = 3;

// The number of files in folder i of the written tree.
constexpr int kFolders = 40, kFilesPerFolder = 250;

// Writes a run of kFolders × kFilesPerFolder files (every seventh with a warning) into the
// record `uuid`, from a context of its own, as the engine does: a little at a time, then the
// counts, and only after that the result 0.
void writeLiveRun(const QString& storePath, const QString& uuid, std::promise<void>& begun) {
    store::Model model = model::scriptsModelWithClasses();
    model.setClass<engine::RunLogWriting>(QStringLiteral("RunLog"));
    auto context =
        store::ObjectContext::create(
            store::ObjectStore::open(storePath, model, store::OpenMode::ReadWrite).value())
            .value();
    auto* log = dynamic_cast<engine::RunLogWriting*>(
        context->fetch(QStringLiteral("RunLog"), store::Predicate::equals("uuid", uuid))->first());
    begun.set_value();
    for (int folder = 0; folder < kFolders; ++folder) {
        for (int file = 0; file < kFilesPerFolder; ++file) {
            log->beginLogEntry(QStringLiteral("d%1/f%2").arg(folder).arg(file), kCopy);
            if (file % 7 == 0) log->eventWithEventCode(event::kCouldntCopyAttributes);
        }
        // Now and then the reader catches up and waits at the end of the file.
        if (folder % 8 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    log->endRun();
    ASSERT_TRUE(context->save().ok());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    log->setResult(0);
    ASSERT_TRUE(context->save().ok());
}

} // namespace

TEST_F(RunLogReadingLive, AReaderFollowingARunEndsWithTheWholeTreeAndTheWritersCounts) {
    test::FakeEngine engine;
    run->setEnginePID(engine.pid());
    saveWriter();

    std::promise<void> begun;
    std::thread writing(writeLiveRun, storePath, run->uuid(), std::ref(begun));
    begun.get_future().wait();
    logs::RunLogReading* log = reading();
    readToEnd(log);
    writing.join();

    int files = 0;
    for (int folder = 0; folder < kFolders; ++folder) {
        logs::LogItem* d = itemAt(log->rootLogItem(), QStringLiteral("d%1").arg(folder));
        ASSERT_TRUE(d) << folder;
        files += int(d->children().size());
    }
    EXPECT_EQ(files, kFolders * kFilesPerFolder);
    const int warned = kFolders * ((kFilesPerFolder + 6) / 7);
    EXPECT_EQ(log->severityCounts()[1], std::uint32_t(warned));
    EXPECT_EQ(log->severityCounts()[0], std::uint32_t(kFolders * kFilesPerFolder - warned));
    EXPECT_EQ(log->numWarnings(), quint32(warned));
    EXPECT_EQ(log->numSuccesses(), quint32(kFolders * kFilesPerFolder - warned));
    EXPECT_TRUE(log->numEventsAreValid());
    EXPECT_FALSE(log->inProgress());
}

TEST_F(RunLogReadingLive, ARunLeftInProgressByAnEngineThatIsGoneIsReadToItsEnd) {
    QProcess ended;
    ended.start(QStringLiteral("true"));
    ASSERT_TRUE(ended.waitForFinished());
    const qint32 gonePid = qint32(ended.processId());
    // A live process that is no engine: the engine's pid given to another program.
    const qint32 reusedPid = qint32(QCoreApplication::applicationPid());

    for (const qint32 pid : {gonePid, reusedPid, 0}) {
        run = newRun();
        run->beginLogEntry(QStringLiteral("a"), kCopy);
        run->endLogEntry();
        run->setEnginePID(pid);
        saveWriter(); // result stays 3: the engine crashed before it could end the run
        reader.reset();
        logs::RunLogReading* log = readRun();
        EXPECT_TRUE(itemAt(log->rootLogItem(), "a")) << pid;
        EXPECT_FALSE(log->inProgress()) << pid;
        EXPECT_EQ(log->numSuccesses(), 1u) << pid;
    }
}

TEST_F(RunLogReadingLive, DestroyingAReaderMidFileReturnsPromptly) {
    test::FakeEngine engine;
    for (int i = 0; i < 20000; ++i)
        run->beginLogEntry(QStringLiteral("f%1").arg(i), kCopy);
    run->endLogEntry();
    run->setEnginePID(engine.pid());
    saveWriter(); // still in progress

    struct Moment {
        const char* what;
        bool waitAtEnd;
    };
    for (const Moment m :
         {Moment{"reading mid-file", false}, Moment{"waiting at the end of a live file", true}}) {
        reader.reset();
        logs::RunLogReading* log = reading();
        QEventLoop loop;
        // The first row reload: the reader is mid-file, or waits at the end of the live file.
        QObject::connect(log, &logs::RunLogReading::rowReloadRequested, &loop, [&] {
            if (!m.waitAtEnd) loop.quit();
        });
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (m.waitAtEnd && log->numEventsRead() == 20000) loop.quit();
        });
        poll.start(10);
        log->rootLogItem();
        loop.exec();
        EXPECT_FALSE(log->loadComplete()) << m.what;

        QElapsedTimer clock;
        clock.start();
        reader.reset(); // the record goes away with its context
        // A reader that waited for the main thread while the main thread waited for it would
        // hold this for the whole 10-second patience.
        EXPECT_LT(clock.elapsed(), 5000) << m.what;
    }
}

TEST_F(RunLogReadingLive, TheWindowLooksAtTheTreeWhileTheReaderBuildsItAndSeesItOnlyGrow) {
    constexpr int kFiles = 100, kFoldersRead = 2000;
    for (int i = 0; i < kFoldersRead * kFiles; ++i) {
        run->beginLogEntry(QStringLiteral("folder %1/file-%2").arg(i / kFiles).arg(i % kFiles),
                           kCopy);
        if (i % 10 == 0) run->eventWithEventCode(event::kCouldntCopyAttributes);
    }
    endRun();

    logs::RunLogReading* log = reading();
    qsizetype folders = 0, successes = 0, warnings = 0;
    int looksMidRead = 0;
    // Each row reload looks at the tree as the window does, while the reader goes on.
    QObject::connect(log, &logs::RunLogReading::rowReloadRequested, log, [&] {
        if (log->loadComplete()) return;
        ++looksMidRead;
        const QList<logs::LogItem*> children = log->rootLogItem()->children();
        ASSERT_GE(children.size(), folders);
        folders = children.size();
        for (logs::LogItem* folder : children) {
            ASSERT_FALSE(folder->name().isEmpty());
            ASSERT_LE(folder->children().size(), kFiles);
        }
        const std::array<std::uint32_t, 3> counts = log->severityCounts();
        const qsizetype nowSuccesses = counts[0];
        const qsizetype nowWarnings = counts[1];
        ASSERT_GE(nowWarnings, warnings);
        // An item that took a warning leaves the successes: together they only grow.
        ASSERT_GE(nowSuccesses + nowWarnings, successes + warnings);
        successes = nowSuccesses;
        warnings = nowWarnings;
    });
    readToEnd(log);

    EXPECT_GT(looksMidRead, 0);
    EXPECT_EQ(log->rootLogItem()->children().size(), kFoldersRead);
    EXPECT_EQ(itemAt(log->rootLogItem(), "folder 1999")->children().size(), kFiles);
    EXPECT_EQ(log->severityCounts()[1], std::uint32_t(kFoldersRead * kFiles / 10));
    EXPECT_EQ(log->severityCounts()[0], std::uint32_t(kFoldersRead * kFiles * 9 / 10));
    EXPECT_EQ(log->numWarnings(), run->numWarnings());
}

TEST_F(RunLogReadingLive, SizesAskedWhileTheRunGrowsAreExact) {
    constexpr quint8 kErrorAction = 5, kFolderAction = 6;
    test::FakeEngine engine;
    run->setEnginePID(engine.pid());
    saveWriter();
    // Files 0 to 4999 in `folder`: every tenth warned, every hundredth (99, 199, ...) failed.
    const auto writeFiles = [&](const QString& folder, int first) {
        for (int i = first; i < first + 5000; ++i) {
            const bool failed = i % 100 == 99;
            run->beginLogEntry(QStringLiteral("%1/f%2").arg(folder).arg(i),
                               failed ? kErrorAction : kCopy);
            if (failed)
                run->eventWithEventCode(event::kCopyFailed);
            else if (i % 10 == 0)
                run->eventWithEventCode(event::kCouldntCopyAttributes);
        }
    };

    logs::RunLogReading* log = reading();
    int looks = 0;
    // The window's look at each row reload: the sizes never run ahead of what was read.
    QObject::connect(log, &logs::RunLogReading::rowReloadRequested, log, [&] {
        ++looks;
        const std::array<std::uint32_t, 3> counts = log->severityCounts();
        EXPECT_LE(counts[0] + counts[1] + counts[2], log->numEventsRead());
    });
    const auto readUpTo = [&](std::uint32_t read) {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (log->numEventsRead() >= read) loop.quit();
        });
        poll.start(5);
        // Only a reader that never gets there hits this; it is no measure of speed.
        QTimer::singleShot(std::chrono::minutes(2), &loop, [&loop] { loop.exit(1); });
        log->rootLogItem();
        ASSERT_EQ(loop.exec(), 0) << "the reader never read " << read;
        ASSERT_EQ(log->numEventsRead(), read);
    };
    using Counts = std::array<std::uint32_t, 3>;

    writeFiles(QStringLiteral("d"), 0);
    // A folder's warning counts in no set; a run-level warning does.
    run->beginLogEntry(QStringLiteral("warned folder"), kFolderAction);
    run->eventWithEventCode(event::kCouldntCopyAttributes);
    run->beginLogEntry(std::nullopt, 0);
    run->eventWithEventCode(event::kCouldntCopyAttributes);
    run->endLogEntry();
    readUpTo(5000 + 550 + 2 + 1);
    EXPECT_EQ(log->severityCounts(), (Counts{4450, 501, 50}));

    writeFiles(QStringLiteral("e"), 5000);
    // A file read as a success earlier takes a warning: it moves from one set to the other.
    run->beginLogEntry(QStringLiteral("d/f1"), kCopy);
    run->eventWithEventCode(event::kCouldntCopyAttributes);
    run->endLogEntry();
    readUpTo(5553 + 5550 + 2);
    EXPECT_EQ(log->severityCounts(), (Counts{4450 + 4450 - 1, 501 + 500 + 1, 100}));
    EXPECT_FALSE(log->loadComplete());
    EXPECT_GT(looks, 0);

    endRun();
    readToEnd(log);
    EXPECT_EQ(log->severityCounts(), (Counts{8899, 1002, 100}));
}
