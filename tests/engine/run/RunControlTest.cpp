/*
 * Drives whole runs through RunControl in this process and checks what they leave behind: the
 * statuses observers saw, the run record in the store, the log files beside it, the announcement
 * on the bus and the desktop notices. A script is started by run(), or by a preview that a later
 * run or cancel takes up, and both work on the same run record. Observers and signal spies are
 * attached before the step they watch, as they see only what happens afterwards. Saved results are
 * read through a second ObjectContext, which shows what reached the store and not just what is in
 * memory.
 */
#include "EngineFixture.h"

#include "../runlog/RunLogFiles.h"

#include "core/ipc/Bus.h"
#include "core/ipc/BusNames.h"
#include "core/ipc/NotificationObserver.h"
#include "core/model/AbstractRunLog.h"
#include "core/util/ToolRunner.h"
#include "engine/base/RunControlled.h"
#include "engine/base/RunEvents.h"
#include "engine/run/DesktopNotices.h"
#include "engine/run/RunControl.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <sqlite3.h>

#include <chrono>
#include <thread>

using namespace vorn;
using model::RunStatus;

namespace {

class RunControlTest : public test::EngineFixture {};

// Fetches by the abstract kind. The tests use the number of records to show that no second run was
// begun.
QList<store::ManagedObject*> runRecords(store::ObjectContext& context) {
    return context.fetch(QStringLiteral("AbstractRunLog")).value();
}

} // namespace

TEST_F(RunControlTest, ARunWithoutRootsGoesThroughEveryStatusAndCompletes) {
    auto* script = newRunScript();
    save();
    recordStatuses(*script);
    // RunEvents is one instance for the whole process, so the spy hears each run that completes
    // while it exists, not just this script's.
    QSignalSpy completed(&engine::RunEvents::instance(), &engine::RunEvents::runCompleted);

    script->run();

    // The final status, 10, is notified twice, so an observer must cope with hearing the same
    // status again.
    EXPECT_EQ(statuses(), (QList<int>{3, 4, 5, 6, 7, 10, 10}));
    ASSERT_EQ(completed.count(), 1);
    auto* log = script->currentRunLog();
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(completed.first().at(1).toString(), log->uuid());
    EXPECT_EQ(log->result(), 0);
    EXPECT_TRUE(log->endTime().isValid());
    // The run took place in this process, so the record carries the test's own process id.
    EXPECT_EQ(log->value(u"enginePID").toInt(), getpid());
    // Its two files beside the store: the run log holds only the entry of the base folder,
    // which the run visits, with no event.
    const QFileInfo runFile(dir.filePath(QStringLiteral("Runs/") + log->uuid()));
    const auto entries = test::parseRunLog(test::fileBytes(runFile.filePath()));
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 1u);
    // An empty name stands for the base folder. An entry for the run as a whole has no item at
    // all, which is a different value.
    EXPECT_EQ(entries->front().item, QString());
    EXPECT_EQ(entries->front().action, 6);
    EXPECT_TRUE(entries->front().events.empty());
    EXPECT_TRUE(QFileInfo::exists(runFile.filePath() + QStringLiteral("-D")));

    // The record was saved: another context sees it.
    auto reader = store::ObjectContext::create(objectStore).value();
    auto saved = reader->fetch(QStringLiteral("RunLog")).value();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.first()->value(u"result").toInt(), 0);
    EXPECT_EQ(saved.first()->value(u"parentScript").value<store::ManagedObject*>()->value(u"uuid"),
              script->uuid());
}

TEST_F(RunControlTest, ARunThatRanOutOfMemoryEndsFailedWithEvent45AndIsSaved) {
    auto* script = newRunScript();
    save();
    script->preparePreviewWithInRun(false); // a run under way, with its record
    ASSERT_EQ(script->runStatus(), model::kRunStatusPreviewReady);
    QSignalSpy completed(&engine::RunEvents::instance(), &engine::RunEvents::runCompleted);

    // Called while the preview rests, so the run record exists already and the end can be written
    // into it.
    engine::runControlledOf(*script)->runControl().endForLackOfMemory();

    EXPECT_EQ(script->runStatus(), model::kRunStatusFailed);
    EXPECT_EQ(completed.count(), 1);
    auto* log = script->currentRunLog();
    ASSERT_NE(log, nullptr);
    const auto entries =
        test::parseRunLog(test::fileBytes(dir.filePath(QStringLiteral("Runs/") + log->uuid())));
    ASSERT_TRUE(entries);
    bool recorded = false;
    for (const test::LoggedEntry& entry : *entries)
        for (const test::LoggedEvent& event : entry.events)
            recorded |= entry.action == 5 && !entry.item && event.code == 45;
    EXPECT_TRUE(recorded);
    auto reader = store::ObjectContext::create(objectStore).value();
    auto saved = reader->fetch(QStringLiteral("RunLog")).value();
    ASSERT_EQ(saved.size(), 1);
    // Here 1 is the result of a failed run. The other tests expect 0 for a completed run and 2 for
    // a canceled one.
    EXPECT_EQ(saved.first()->value(u"result").toInt(), 1);
    EXPECT_TRUE(saved.first()->value(u"endTime").toDateTime().isValid());
}

TEST_F(RunControlTest, APreviewRestsReadyAndARunGoesOnFromItWithTheSameRecord) {
    auto* script = newRunScript();
    recordStatuses(*script);
    QSignalSpy completed(&engine::RunEvents::instance(), &engine::RunEvents::runCompleted);

    script->preparePreviewWithInRun(false);
    EXPECT_EQ(script->runStatus(), model::kRunStatusPreviewReady);
    EXPECT_EQ(script->currentRunLog()->result(), 0);
    // A ready preview is a run that hasn't ended, so its record has no failure and nothing is
    // announced as completed yet.
    EXPECT_EQ(completed.count(), 0);
    model::AbstractRunLog* previewLog = script->currentRunLog();

    script->run();
    // The run takes over the preview's record: the pointer is the same and the store still holds
    // just one.
    EXPECT_EQ(script->currentRunLog(), previewLog);
    EXPECT_EQ(runRecords(*context).size(), 1);
    // This is the same list as for a run without a preview, though it spans two calls. The run
    // goes on from where the preview rested and doesn't repeat the earlier statuses.
    EXPECT_EQ(statuses(), (QList<int>{3, 4, 5, 6, 7, 10, 10}));
    EXPECT_EQ(completed.count(), 1);
}

TEST_F(RunControlTest, CancelOfAReadyPreviewEndsItCanceled) {
    auto* script = newRunScript();
    script->preparePreviewWithInRun(false);
    // Observed only from here on, so the list holds the cancel's statuses and none of the
    // preview's.
    recordStatuses(*script);
    script->cancel();
    EXPECT_EQ(script->runStatus(), model::kRunStatusCanceled);
    EXPECT_EQ(script->currentRunLog()->result(), 2);
    EXPECT_EQ(statuses(), (QList<int>{7, 8}));

    // A run that lost the race to the cancel does nothing more.
    script->runControl().acceptRequest();
    // Set by hand to what the run saw when it was asked for, though the preview behind it has
    // ended. The run must not trust the status alone.
    script->setRunStatus(model::kRunStatusPreviewReady);
    // This starts a fresh list. The first observer stays attached, but it appends to the old list,
    // which it keeps alive itself.
    recordStatuses(*script);
    script->run();
    EXPECT_FALSE(statuses().contains(model::kRunStatusRunning));
}

TEST_F(RunControlTest, ARunOfAReadyPreviewThatACancelEndedFirstStartsNoRunOfItsOwn) {
    auto* script = newRunScript();
    script->preparePreviewWithInRun(false);
    QSignalSpy completed(&engine::RunEvents::instance(), &engine::RunEvents::runCompleted);
    script->runControl().acceptRequest(); // the run is asked for while the preview is ready
    script->cancel();                     // and the cancel ends the preview before it starts
    script->run();
    EXPECT_EQ(script->runStatus(), model::kRunStatusCanceled);
    // The only record is the preview's and the only completion comes from the cancel, so run()
    // returned without beginning anything.
    EXPECT_EQ(runRecords(*context).size(), 1);
    EXPECT_EQ(completed.count(), 1);
}

TEST_F(RunControlTest, ACancelSentWhileTheRequestStartsIsNotLost) {
    auto* script = newRunScript();
    script->runControl().acceptRequest();
    // Unlike the test above there is no preview to end here. The cancel has to be remembered until
    // run() makes a record, which then ends with result 2.
    script->cancel(); // arrives before the run record exists
    script->run();
    EXPECT_EQ(script->runStatus(), model::kRunStatusCanceled);
    EXPECT_EQ(script->currentRunLog()->result(), 2);
}

TEST_F(RunControlTest, TheRunIsAnnouncedToOtherProcesses) {
    // A bus signal reaches only those who already listen, so the observer is made before the run.
    ipc::NotificationObserver observer({ipc::kRunStartedNotification});
    QSignalSpy started(&observer, &ipc::NotificationObserver::received);
    auto* script = newRunScript();
    script->run();
    QElapsedTimer timer;
    timer.start();
    // The signal arrives through the event loop, which has to be turned by hand once run() has
    // returned. After five seconds the loop gives up and the count below fails.
    while (started.isEmpty() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_EQ(started.count(), 1);
    const auto notification = started.first().first().value<ipc::Notification>();
    EXPECT_EQ(notification.userInfo.value(ipc::kRunUUIDKey).toString(),
              script->currentRunLog()->uuid());
}

// Another connection read the store for longer than the busy timeout while the run record's
// commit waited for it: the record is saved again before the run goes on, and the run is
// announced once.
TEST_F(RunControlTest, ARecordWhoseCommitFailedIsSavedAgainAndTheRunAnnouncedOnce) {
    auto* script = newRunScript();
    save();
    ipc::NotificationObserver observer({ipc::kRunStartedNotification});
    QSignalSpy started(&observer, &ipc::NotificationObserver::received);
    ::sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open(storePath.toUtf8().constData(), &reader), SQLITE_OK);
    // BEGIN alone takes no lock. The SELECT gets the shared lock, and the open transaction keeps
    // it until the COMMIT in the observer, which holds off the writer's commit.
    ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM sqlite_master;", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    script->addRunStateObserver([reader](model::Script& s, model::Script::RunStateKey key) {
        // sqlite3_get_autocommit gives 0 only while the reader's transaction is open. The wait
        // therefore happens at the first Preparing status, and a later one returns at once because
        // the COMMIT below has ended the transaction.
        if (key != model::Script::RunStateKey::RunStatus ||
            s.runStatus() != model::kRunStatusPreparing || sqlite3_get_autocommit(reader))
            return;
        // The record's commit is under way: it gives up while the reader holds on.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
    });

    script->run();
    sqlite3_close(reader);

    EXPECT_EQ(script->runStatus(), model::kRunStatusCompleted);
    auto other = store::ObjectContext::create(objectStore).value();
    auto saved = other->fetch(QStringLiteral("RunLog")).value();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.first()->value(u"uuid"), script->currentRunLog()->uuid());
    EXPECT_EQ(saved.first()->value(u"result").toInt(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !started.isEmpty(); }, 5000));
    // One announcement has arrived by now. Flushing the bus and handling what came in gives a
    // second one the chance to show up before the count.
    ipc::flushBus(ipc::BusKind::Session);
    QCoreApplication::processEvents();
    EXPECT_EQ(started.count(), 1);
}

TEST_F(RunControlTest, ABatchRunsItsMembersInsideItsOwnRecord) {
    auto* batch = insert<engine::EngineBatchScript>("BatchScript");
    batch->setToOne(u"settings", insert("Settings"));
    auto* first = newRunScript(QStringLiteral("first"));
    first->setValue(u"order", 0);
    auto* second = newRunScript(QStringLiteral("second"));
    second->setValue(u"order", 1);
    batch->addToMany(u"scripts", first);
    batch->addToMany(u"scripts", second);

    batch->run();
    EXPECT_EQ(batch->runStatus(), model::kRunStatusCompleted);
    EXPECT_EQ(first->runStatus(), model::kRunStatusCompleted);
    EXPECT_EQ(second->runStatus(), model::kRunStatusCompleted);
    // The batch has a record of its own kind, which gathers one script run for each of the two
    // members.
    ASSERT_TRUE(batch->currentRunLog()->isKindOf(u"BatchRunLog"));
    EXPECT_EQ(batch->currentRunLog()->toManyCount(u"scriptRuns"), 2);
}

TEST_F(RunControlTest, ABatchInsideABatchRunsWithoutBreakingTheRecords) {
    auto* outer = insert<engine::EngineBatchScript>("BatchScript");
    outer->setToOne(u"settings", insert("Settings"));
    auto* inner = insert<engine::EngineBatchScript>("BatchScript");
    inner->setToOne(u"settings", insert("Settings"));
    inner->addToMany(u"scripts", newRunScript(QStringLiteral("deep")));
    outer->addToMany(u"scripts", inner);
    outer->addToMany(u"scripts", newRunScript(QStringLiteral("flat")));

    outer->run();
    EXPECT_EQ(outer->runStatus(), model::kRunStatusCompleted);
    // Only direct members count: the inner batch and "flat" make 2, while "deep" belongs to the
    // inner batch's record.
    EXPECT_EQ(outer->currentRunLog()->toManyCount(u"scriptRuns"), 2);
    // The records of both levels must still form a graph that the store can save.
    save();
}

namespace {

// notify-send stands in as a script that writes each notice's title on a line of its own.
class RunControlNotices : public RunControlTest {
protected:
    void SetUp() override {
        RunControlTest::SetUp();
        noticesPath = dir.filePath(QStringLiteral("notices"));
        useTool("");
    }
    // The stand-in runs `wait` (a shell command) before it writes the title.
    void useTool(const QByteArray& wait) {
        // The loop keeps the last two arguments: after "A B C", title is B and last is C. The
        // notice's title is thus expected just before its body, whatever options come first.
        const QString tool =
            dir.writeFile(QStringLiteral("tools/notify-send"),
                          "#!/bin/sh\n" + wait +
                              "\nfor argument; do title=$last; last=$argument; done\n"
                              "echo \"$title\" >> '" +
                              QFile::encodeName(noticesPath) + "'\n");
        ASSERT_TRUE(QFile::setPermissions(tool, QFile::ReadOwner | QFile::ExeOwner));
        ToolRunner::setProgramPath(QStringLiteral("notify-send"), tool);
    }
    void TearDown() override {
        // The program paths belong to the whole process and would otherwise send later tests to a
        // script in a folder that is gone.
        ToolRunner::clearProgramPaths();
        RunControlTest::TearDown();
    }
    // The run doesn't wait for its last notice; the titles are read once it has ended.
    QStringList titles() const {
        // Without this wait the file could be read before the last title is in it. If no notice
        // was written there is no file, and the list is empty.
        engine::waitForLastNotice();
        QFile file(noticesPath);
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    QString noticesPath;
};

} // namespace

TEST_F(RunControlNotices, ARunTellsTheDesktopThatItBeganAndHowItEnded) {
    newRunScript(QStringLiteral("Photos"))->run();
    EXPECT_EQ(titles(),
              (QStringList{QStringLiteral("Photos"), QStringLiteral("\"Photos\" completed")}));
}

// A tool that shows nothing until the test lets it: the run ends without waiting for either
// notice, and both are shown afterwards, in order.
TEST_F(RunControlNotices, ARunEndsWithoutWaitingForItsNoticesWhichComeInOrderAfterwards) {
    const QString gate = dir.filePath(QStringLiteral("gate"));
    useTool("while [ ! -e '" + QFile::encodeName(gate) + "' ]; do sleep 0.02; done");
    auto* script = newRunScript(QStringLiteral("Photos"));
    script->run();
    EXPECT_EQ(script->runStatus(), model::kRunStatusCompleted);
    EXPECT_FALSE(QFileInfo::exists(noticesPath));

    // The gate has to open before titles() is called, because that waits for the last notice.
    dir.writeFile(QStringLiteral("gate"), "");
    EXPECT_EQ(titles(),
              (QStringList{QStringLiteral("Photos"), QStringLiteral("\"Photos\" completed")}));
}

TEST_F(RunControlNotices, OnlyTheOutermostBatchPostsNoticesEvenAfterABatchInsideIt) {
    auto* outer = insert<engine::EngineBatchScript>("BatchScript");
    outer->setName(QStringLiteral("Outer"));
    outer->setToOne(u"settings", insert("Settings"));
    auto* inner = insert<engine::EngineBatchScript>("BatchScript");
    inner->setName(QStringLiteral("Inner"));
    inner->setToOne(u"settings", insert("Settings"));
    inner->addToMany(u"scripts", newRunScript(QStringLiteral("deep")));
    inner->setValue(u"order", 0);
    outer->addToMany(u"scripts", inner);
    auto* later = newRunScript(QStringLiteral("later"));
    // The order puts this script after the inner batch, whose end must not switch notices back on
    // while the outer batch still runs.
    later->setValue(u"order", 1);
    outer->addToMany(u"scripts", later);

    outer->run();
    EXPECT_EQ(later->runStatus(), model::kRunStatusCompleted);
    EXPECT_EQ(titles(),
              (QStringList{QStringLiteral("Outer"), QStringLiteral("\"Outer\" completed")}));
    // The silence lasts only as long as the outer batch: on its own, the script would post notices
    // again.
    EXPECT_TRUE(later->runControl().showsNotices());
}
