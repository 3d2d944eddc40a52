/*
 * Checks how the tree under a run or a batch is built and how it changes while shown: row order,
 * folders, rows arriving from a writer in another thread, filter changes and a batch's members.
 * Tests write runs, read them back, hand them to showTops() and compare the names below the top
 * row. Several watch the model's signals, since a reset would throw away a view's selection and
 * expanded rows, whereas inserting and removing rows keeps them. A filter change takes three steps
 * in order: set the current filter, apply it to the log, then call syncRows() so that the model
 * follows.
 */
#include "FakeEngine.h"
#include "LogTreeFixture.h"

#include "core/codes/EventCodes.h"

#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <thread>

using namespace vorn;
using test::itemAt;

namespace {

using LogTreeRuns = test::LogTreeFixture;
using Kind = logs::LogTreeItem::Kind;

constexpr quint8 kCopy = 3, kError = 5, kDirectory = 6;

// Comparing neighbours is enough, as the order is transitive. Equal names pass, and so do lists of
// no or one name.
bool sortedByName(const QStringList& names) {
    for (int i = 1; i < names.size(); ++i)
        if (logs::LogTreeItem::compareSortStrings(names[i - 1], names[i]) > 0) return false;
    return true;
}

} // namespace

// The entries are written as c.txt, B, B/inner, a.txt and shown as a.txt, B, c.txt. Case is
// ignored in that order, since by character code "B" would come before "a.txt".
TEST_F(LogTreeRuns, AFinishedRunShowsItsEventsFirstThenItsItemsByNameWithFoldersExpandable) {
    run->logGlobalEvent(event::kCouldntSaveCatalog);
    run->beginLogEntry(QStringLiteral("c.txt"), kError);
    run->eventWithEventCode(event::kCopyFailed);
    run->beginLogEntry(QStringLiteral("B"), kDirectory);
    // The path alone puts this entry below B, and its row shows just the last part, "inner".
    run->beginLogEntry(QStringLiteral("B/inner"), kCopy);
    run->beginLogEntry(QStringLiteral("a.txt"), kCopy);
    endRun();
    logs::RunLogReading* log = readRun();

    showTops({log});
    const QModelIndex top = model->index(0, 0);
    EXPECT_EQ(rowOf(top)->kind(), Kind::Run);
    const QStringList names = rowNames(top);
    ASSERT_EQ(names.size(), 4) << names.join(u'|').toStdString();
    // The event logged for the run as a whole takes row 0, so the folder B ends up at row 2.
    EXPECT_EQ(rowOf(model->index(0, 0, top))->kind(), Kind::Event);
    EXPECT_EQ(names.mid(1), (QStringList{"a.txt (Copy)", "B", "c.txt (Error)"}));
    const QModelIndex folder = model->index(2, 0, top);
    EXPECT_TRUE(model->hasChildren(folder));
    EXPECT_FALSE(model->hasChildren(model->index(1, 0, top)));
    EXPECT_EQ(rowNames(folder), QStringList{"inner (Copy)"});
    // Each data item knows the row that shows it.
    EXPECT_EQ(itemAt(log->rootLogItem(), "B")->viewItem().get(), rowOf(folder));
    EXPECT_EQ(rowOf(model->index(0, 0, folder))->runScript(), log->parentScript());
}

TEST_F(LogTreeRuns, RowsOfARunBeingWrittenAppearAsTheyArriveInOrderWithoutAReset) {
    test::FakeEngine engine;
    run->setEnginePID(engine.pid());
    // The reader sees only what is in the store, so the run and its engine's pid have to be saved
    // before reading().
    saveWriter();
    logs::RunLogReading* log = reading();
    showTops({log});
    QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
    const QModelIndex top = model->index(0, 0);
    EXPECT_EQ(model->rowCount(top), 0); // builds the run's rows and starts reading
    bool alwaysSorted = true;
    QObject::connect(model.get(), &QAbstractItemModel::rowsInserted, model.get(), [&] {
        // Checked at each insertion, so a wrong order can't hide behind a later one that puts it
        // right. Once false, the flag stays false.
        alwaysSorted = alwaysSorted && sortedByName(rowNames(top));
    });

    // The engine's writer in a thread of its own, a name at a time, out of order.
    constexpr int kFiles = 12;
    // Counted up by the writing thread and read by the test's thread while it waits, hence atomic.
    std::atomic<int> written{0};
    // The uuid is copied before the thread starts, as `run` belongs to this thread's context. The
    // thread opens its own store and context and finds the same run by that uuid.
    std::thread writing([&, uuid = run->uuid()] {
        store::Model writing = model::scriptsModelWithClasses();
        writing.setClass<engine::RunLogWriting>(QStringLiteral("RunLog"));
        auto context = store::ObjectContext::create(
                           store::ObjectStore::open(storePath, writing, store::OpenMode::ReadWrite)
                               .value())
                           .value();
        auto* log = dynamic_cast<engine::RunLogWriting*>(
            context->fetch(QStringLiteral("RunLog"), store::Predicate::equals("uuid", uuid))
                ->first());
        for (int i = 0; i < kFiles; ++i) {
            // 5 and 12 have no common factor, so the names come as f00, f05, f10, f03, f08, f01
            // and so on, each of the twelve once. Two digits keep f02 before f10.
            log->beginLogEntry(QStringLiteral("f%1").arg((i * 5) % kFiles, 2, 10, QChar(u'0')),
                               kCopy);
            log->endLogEntry();
            ++written;
            // Twelve pauses stretch the writing to about 1.8 seconds, which leaves time for rows
            // to show up before it ends.
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
        log->endRun();
        EXPECT_TRUE(context->save().ok());
        // Saved separately from the end of the log, so for a moment the store holds an ended run
        // without its new result.
        log->setResult(0);
        EXPECT_TRUE(context->save().ok());
    });
    // Rows show up before the run is over.
    const bool rowsBeforeEnd = QTest::qWaitFor(
        [&] { return model->rowCount(top) > 0 && written.load() < kFiles; }, 10'000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return log->loadComplete(); }, 60'000));
    writing.join();
    // Gives the model time to follow once more after the last entry has been loaded.
    QTest::qWait(2 * logs::LogTreeModel::kFollowIntervalMs);

    EXPECT_TRUE(rowsBeforeEnd);
    EXPECT_TRUE(alwaysSorted);
    QStringList expected;
    for (int i = 0; i < kFiles; ++i)
        expected << QStringLiteral("f%1 (Copy)").arg(i, 2, 10, QChar(u'0'));
    EXPECT_EQ(rowNames(top), expected);
    EXPECT_EQ(resets.size(), 0);
    EXPECT_GE(inserted.size(), 2); // not all in one go
}

TEST_F(LogTreeRuns, TheItemsAFilterHidesAreCountedInAFirstRowThatCantBeSelected) {
    struct Case {
        int hidden;
        const char* text;
    };
    // The two counts check the plural and the singular wording.
    for (const Case c : {Case{3, "(3 items hidden by your filter)"},
                         Case{1, "(1 item hidden by your filter)"}}) {
        SCOPED_TRACE(c.text);
        run = newRun();
        for (int i = 0; i < c.hidden; ++i)
            run->beginLogEntry(QStringLiteral("ok%1").arg(i), kCopy);
        run->beginLogEntry(QStringLiteral("bad"), kError);
        run->eventWithEventCode(event::kCopyFailed);
        endRun();
        reader.reset();
        // Set before the run is read and shown, so the tree is filtered from the start and opens
        // with the hidden-items row.
        logs::setCurrentLogFilter(test::errorsOnly());
        logs::RunLogReading* log = readRun();

        showTops({log});
        const QModelIndex top = model->index(0, 0);
        ASSERT_EQ(rowNames(top), (QStringList{c.text, "bad (Error)"}));
        const QModelIndex hidden = model->index(0, 0, top);
        EXPECT_FALSE(model->flags(hidden) & Qt::ItemIsSelectable);
        EXPECT_TRUE(model->flags(model->index(1, 0, top)) & Qt::ItemIsSelectable);
        EXPECT_FALSE(model->hasChildren(hidden));

        // Everything shown again: the hidden-items row goes and the items come, row by row.
        QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);
        logs::setCurrentLogFilter(logs::LogFilter());
        log->filterItemAndChildren(logs::currentLogFilter());
        model->syncRows();
        // The hidden items plus the failed one, so 4 for three hidden: the row that counted them
        // no longer adds to the total.
        EXPECT_EQ(rowNames(top).size(), c.hidden + 1);
        EXPECT_FALSE(rowNames(top).join(u'|').contains(u"hidden"));
        EXPECT_EQ(resets.size(), 0);
    }
}

TEST_F(LogTreeRuns, AFilterTakesOutAndPutsBackEachRunOfNeighbouringRowsInOneChange) {
    // By name, two failed files and two copied ones in turn: n01 n02 fail, n03 n04 copied...
    for (int i = 1; i <= 12; ++i) {
        // For i = 2, 1 / 2 is 0 and the file fails; for i = 3, 2 / 2 is 1 and it is copied.
        const bool fails = (i - 1) / 2 % 2 == 0;
        run->beginLogEntry(QStringLiteral("n%1").arg(i, 2, 10, QChar(u'0')), fails ? kError : kCopy);
        if (fails) run->eventWithEventCode(event::kCopyFailed);
    }
    endRun();
    logs::setCurrentLogFilter(test::errorsOnly());
    logs::RunLogReading* log = readRun();
    showTops({log});
    const QModelIndex top = model->index(0, 0);
    const auto namesAfter = [&](const logs::LogFilter& filter) {
        logs::setCurrentLogFilter(filter);
        log->filterItemAndChildren(filter);
        model->syncRows();
        return rowNames(top).join(u' ');
    };
    // Each change's rows, as "first-last" below the run.
    QStringList changes;
    const auto note = [&](const char* what) {
        // The returned slot outlives this call, so it holds `what` by value. Changes below other
        // parents are left out.
        return [&changes, &top, what](const QModelIndex& parent, int first, int last) {
            if (parent == top) changes << QStringLiteral("%1 %2-%3").arg(what).arg(first).arg(last);
        };
    };
    QObject::connect(model.get(), &QAbstractItemModel::rowsInserted, model.get(), note("in"));
    QObject::connect(model.get(), &QAbstractItemModel::rowsRemoved, model.get(), note("out"));
    QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);

    EXPECT_EQ(namesAfter(logs::LogFilter()),
              "n01 (Error) n02 (Error) n03 (Copy) n04 (Copy) n05 (Error) n06 (Error) n07 (Copy) "
              "n08 (Copy) n09 (Error) n10 (Error) n11 (Copy) n12 (Copy)");
    // Before the change, row 0 counts the hidden items and n01 to n10 take rows 1 to 6. Working
    // from the end, n11 and n12 go in at 7, n07 and n08 at 5, n03 and n04 at 3, so no insertion
    // shifts a position still to be used. The counting row goes last, as it moves all the others.
    EXPECT_EQ(changes, (QStringList{"in 7-8", "in 5-6", "in 3-4", "out 0-0"}));
    changes.clear();
    EXPECT_EQ(namesAfter(test::errorsOnly()),
              "(6 items hidden by your filter) n01 (Error) n02 (Error) n05 (Error) n06 (Error) "
              "n09 (Error) n10 (Error)");
    // Again from the end: taking out 10-11 leaves 6-7 and 2-3 where they were, and the counting
    // row comes in last.
    EXPECT_EQ(changes, (QStringList{"out 10-11", "out 6-7", "out 2-3", "in 0-0"}));
    EXPECT_EQ(resets.size(), 0);
}

TEST_F(LogTreeRuns, ABatchRunShowsItsMembersRunsByScriptNameInTheirScriptsOrder) {
    script->setValue(u"name", QStringLiteral("Later"));
    script->setValue(u"order", 1);
    engine::RunLogWriting* later = run;
    // The only entry in either run, and so the single success in the batch's counts, although this
    // run ends as failed.
    later->beginLogEntry(QStringLiteral("x"), kCopy);
    endRun(model::kRunResultFailed);
    auto* first = insert<model::RunScript>("RunScript");
    first->setValue(u"name", QStringLiteral("Earlier"));
    first->setValue(u"order", 0);
    // newRun() makes a run of the fixture's current script, so the swap is what gives the next run
    // to "Earlier".
    std::swap(script, first);
    engine::RunLogWriting* earlier = run = newRun();
    endRun();
    auto* batch = insert("BatchRunLog");
    // Given in the opposite order to the one expected, so the rows can't simply be following this
    // list.
    batch->setToMany(u"scriptRuns", {later, earlier});
    batch->setValue(u"result", 0);
    saveWriter();

    reader = openContext(readerModel);
    auto batches = reader->fetch(QStringLiteral("BatchRunLog"));
    ASSERT_TRUE(batches.ok() && batches->size() == 1);
    showTops({dynamic_cast<logs::BatchRunLogReading*>(batches->first())});
    const QModelIndex top = model->index(0, 0);
    EXPECT_EQ(rowOf(top)->kind(), Kind::BatchRun);
    // The member rows may come only after showTops() returns, so the test waits for them.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return rowNames(top) == QStringList({"Earlier", "Later (Failed)"}); }, 30'000))
        << rowNames(top).join(u'|').toStdString();
    // The batch's counts are its members' summed.
    EXPECT_EQ(model->index(0, 1).data().toString(), QStringLiteral(" 1  0  0"));
    const QModelIndex member = model->index(1, 0, top);
    EXPECT_EQ(rowOf(member)->kind(), Kind::Run);
    // Read on first request; its rows come when it has been.
    EXPECT_TRUE(QTest::qWaitFor([&] { return rowNames(member) == QStringList{"x (Copy)"}; },
                                30'000));
}
