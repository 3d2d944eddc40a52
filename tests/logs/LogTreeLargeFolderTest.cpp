// A folder with more children than the log tree makes at once: its rows come while the window
// goes on, each batch put in at the end in one change, and end as a small folder's would.
#include "LogTreeFixture.h"

#include "core/codes/EventCodes.h"
#include "logs/tree/LogOutlineView.h"

#include <QDir>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTest>

using namespace vorn;

namespace {

using LogTreeLargeFolder = test::LogTreeFixture;

constexpr quint8 kCopy = 3, kError = 5, kDirectory = 6;
// Enough for several batches.
constexpr int kFiles = logs::LogTreeModel::kRowsMadeAtOnce * 4 + 17;

// The name of the i-th file as the row shows it; every 100th failed.
QString rowName(int i) {
    return QStringLiteral("f%1 (%2)")
        .arg(i, 5, 10, QChar(u'0'))
        .arg(i % 100 == 0 ? QStringLiteral("Error") : QStringLiteral("Copy"));
}

bool sortedByName(const QStringList& names) {
    for (int i = 1; i < names.size(); ++i)
        if (logs::LogTreeItem::compareSortStrings(names[i - 1], names[i]) > 0) return false;
    return true;
}

} // namespace

class LogTreeLargeFolderRows : public LogTreeLargeFolder {
protected:
    // "big" with kFiles files written out of order, beside "small" with two.
    void SetUp() override {
        LogTreeLargeFolder::SetUp();
        run->beginLogEntry(QStringLiteral("big"), kDirectory);
        for (int n = 0; n < kFiles; ++n) {
            const int i = int((qint64(n) * 7919) % kFiles);
            run->beginLogEntry(QStringLiteral("big/f%1").arg(i, 5, 10, QChar(u'0')),
                               i % 100 == 0 ? kError : kCopy);
            if (i % 100 == 0) run->eventWithEventCode(event::kCopyFailed);
        }
        run->beginLogEntry(QStringLiteral("small"), kDirectory);
        run->beginLogEntry(QStringLiteral("small/b"), kCopy);
        run->beginLogEntry(QStringLiteral("small/a"), kCopy);
        endRun();
        log = readRun();
        showTops({log});
        top = model->index(0, 0);
        big = rowNamed(top, "big");
        small = rowNamed(top, "small");
        ASSERT_TRUE(big.isValid() && small.isValid()) << rowNames(top).join(u'|').toStdString();
    }

    // The row below `parent` whose name begins with the word.
    QModelIndex rowNamed(const QModelIndex& parent, const QString& word) const {
        const QStringList names = rowNames(parent);
        for (int i = 0; i < names.size(); ++i)
            if (names[i].section(u' ', 0, 0) == word) return model->index(i, 0, parent);
        return {};
    }

    bool waitUntilIn(const QModelIndex& folder) {
        return QTest::qWaitFor([&] { return !rowOf(folder)->isLoading(); }, 60'000);
    }

    logs::RunLogReading* log = nullptr;
    QModelIndex top, big, small;
};

TEST_F(LogTreeLargeFolderRows, ComeInBatchesAtTheEndWhileItSaysLoadingAndEndSortedAndSelectable) {
    // Each change below the folder: where it went and how many, against the rows there were.
    QStringList changes;
    QObject::connect(model.get(), &QAbstractItemModel::rowsInserted, model.get(),
                     [&](const QModelIndex& parent, int first, int last) {
                         if (parent != big) return;
                         const int before = model->rowCount(big) - (last - first + 1);
                         changes << QStringLiteral("%1 of %2").arg(first).arg(before);
                     });
    QItemSelectionModel selection(model.get());

    EXPECT_EQ(rowNames(small), (QStringList{"a (Copy)", "b (Copy)"})); // as ever, at once
    EXPECT_EQ(model->rowCount(big), 0);
    EXPECT_EQ(rowNames(top).filter(u"Loading").join(u'|'), "big (Loading...)");
    {
        logs::LogOutlineView view;
        view.setModel(model.get());
        view.resize(420, 160);
        view.show();
        view.expand(top);
        view.scrollTo(big);
        const QString folder =
            qEnvironmentVariable("VORN_BUILD_DIR") + QStringLiteral("/screenshots");
        ASSERT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(view.grab().save(folder + QStringLiteral("/log-tree-folder-loading.png")));
    }

    // The first batch is selected while the rest come.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount(big) > 0; }, 60'000));
    const QModelIndex first = model->index(0, 0, big);
    const QString firstName = first.data().toString();
    selection.select(first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ASSERT_TRUE(waitUntilIn(big));

    QStringList expected;
    for (int i = 0; i < kFiles; ++i)
        expected << rowName(i);
    const QStringList names = rowNames(big);
    EXPECT_TRUE(sortedByName(names));
    EXPECT_EQ(names, expected);
    EXPECT_EQ(rowNames(top).filter(u"Loading"), QStringList());
    // Every batch went in after the rows before it, in one change each.
    ASSERT_GE(changes.size(), 2) << changes.join(u'|').toStdString();
    for (const QString& change : changes)
        EXPECT_EQ(change.section(u' ', 0, 0), change.section(u' ', 2, 2)) << change.toStdString();
    EXPECT_EQ(selection.selectedRows(), QModelIndexList{model->index(0, 0, big)});
    EXPECT_EQ(selection.selectedRows().value(0).data().toString(), firstName);
    const QModelIndex last = model->index(kFiles - 1, 0, big);
    EXPECT_TRUE(model->flags(last) & Qt::ItemIsSelectable);
    EXPECT_EQ(rowOf(last)->dataItem()->viewItem().get(), rowOf(last));
}

TEST_F(LogTreeLargeFolderRows, AFilterChangedWhileTheyComeHoldsOnceAllAreIn) {
    EXPECT_EQ(model->rowCount(big), 0);
    logs::setCurrentLogFilter(test::errorsOnly());
    log->filterItemAndChildren(logs::currentLogFilter());
    model->syncRows();
    ASSERT_TRUE(waitUntilIn(big));

    QStringList errors, names;
    for (int i = 0; i < kFiles; i += 100)
        errors << rowName(i);
    for (int i = 0; i < model->rowCount(big); ++i)
        names << model->index(i, 0, big).data().toString().section(u'\n', 0, 0);
    EXPECT_EQ(names, errors);
}

TEST_F(LogTreeLargeFolderRows, AreAllThereAtOnceWhereAskedForAndNoneComeAfterAReset) {
    // A model whose rows no tester has asked for yet.
    showTops({log}, false);
    const auto bigIn = [&] { return rowNamed(model->index(0, 0), "big"); };
    {
        const logs::LogTreeModel::AllRowsAtOnce atOnce(*model);
        EXPECT_EQ(model->rowCount(bigIn()), kFiles);
        EXPECT_FALSE(rowOf(bigIn())->isLoading());
    }
    EXPECT_TRUE(sortedByName(rowNames(bigIn())));

    // Rows that were coming for a folder whose rows were made again never come: all that come
    // are the new folder's.
    showTops({log}, false);
    EXPECT_EQ(model->rowCount(bigIn()), 0);
    QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
    model->setTopNodes({log});
    const QModelIndex bigAgain = bigIn();
    EXPECT_EQ(model->rowCount(bigAgain), 0);
    ASSERT_TRUE(waitUntilIn(bigAgain));
    EXPECT_EQ(model->rowCount(bigAgain), kFiles);
    for (const QList<QVariant>& insert : inserted)
        EXPECT_EQ(insert.at(0).value<QModelIndex>(), bigAgain);
}
