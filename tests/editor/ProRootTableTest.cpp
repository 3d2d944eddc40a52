/*
 * Tests the table of a script's roots: which roots it shows, and what dropping folders on it or
 * dragging its rows does to the stored order. The fixture shows a script with three roots, the
 * first of them the master root, which gets no row. Folder drops are played as a run of drag
 * events sent to the table's viewport, aimed by the rectangle of a row. After a change the tests
 * compare the row texts, the selection and the orders in the store, and some also the root shown
 * in the destination drop area.
 */
#include "ProSettingsTestSupport.h"

#include "EditorTestSupport.h"
#include "core/model/BatchScript.h"
#include "editor/roots/ProRootTableView.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::test;

namespace {

class ProRootTable : public ProSettingsFixture {
protected:
    // Of the three roots /srv/src is the master root, so the tests start with two rows, /srv/one
    // and /srv/two.
    void SetUp() override {
        ProSettingsFixture::SetUp();
        script = addProScript(QStringLiteral("Pro"), {"/srv/src", "/srv/one", "/srv/two"}, true);
        show(*script);
        view().settingsTabs().setCurrentIndex(0);
        // Lets the event loop run for a moment before the tests read row rectangles and aim drops
        // by them.
        QTest::qWait(10);
    }

    enum class Where { Above, Onto };
    // Drags folders, offered for copy, above or onto a row of the table (a row past the last:
    // the empty space below the rows); whether the drop was taken, and with what action.
    std::pair<bool, Qt::DropAction> dropFolders(const QStringList& paths, int row, Where where) {
        editor::ProRootTableView& table = pro().rootsTable();
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls << QUrl::fromLocalFile(path);
        data.setUrls(urls);
        QPoint point;
        if (row < rows().rowCount()) {
            const QRect rect = table.visualRect(rows().index(row, 1));
            // One pixel below the top edge lies in the strip where Qt reads a drop as being
            // between rows. The centre of the rectangle reads as a drop onto the row.
            point = where == Where::Above ? QPoint(rect.center().x(), rect.top() + 1)
                                          : rect.center();
        } else {
            // Near the bottom of the viewport, which is below the rows only while they don't fill
            // the table.
            point = QPoint(20, table.viewport()->height() - 4);
        }
        // A move is offered beside the copy, so a caller can see which of the two the table picks.
        const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent enter(point, offered, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(table.viewport(), &enter);
        QDragMoveEvent move(point, offered, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(table.viewport(), &move);
        // After a refused move Qt sends no drop. The drag leaves instead, so the next one starts
        // afresh on the same table.
        if (!move.isAccepted()) {
            QDragLeaveEvent leave;
            QApplication::sendEvent(table.viewport(), &leave);
            return {false, Qt::IgnoreAction};
        }
        QDropEvent drop(point, offered, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(table.viewport(), &drop);
        return {drop.isAccepted(), drop.dropAction()};
    }
    // Makes the folder on disk, since the table tells folders from files when something is
    // dropped.
    QString folder(const QString& name) { return dir.makeFolder(QStringLiteral("tree/") + name); }

    model::RunScript* script = nullptr;
};

} // namespace

TEST_F(ProRootTable, ShowsEveryRootButTheMasterRootNumberedFromOneAndNoneOfABatch) {
    EXPECT_EQ(rowTexts(), (QStringList{"1 /srv/one", "2 /srv/two"}));
    // Row 0 stands for the root of order 1, not 0, because the master root is left out of the
    // rows.
    EXPECT_EQ(rows().rootForRow(0), rootOfOrder(*script, 1));
    EXPECT_EQ(rows().rootForRow(2), nullptr);

    // The master root may sort anywhere: its row is skipped wherever it is.
    script->masterRoot()->setValue(u"order", 1.5);
    pro().renormalizeRootOrders();
    EXPECT_EQ(rowTexts(), (QStringList{"1 /srv/one", "2 /srv/two"}));
    EXPECT_EQ(rows().rootForRow(1)->completePath(), "/srv/two");

    model::BatchScript* batch = addBatchScript(QStringLiteral("Batch"));
    // The batch holds a script that has roots, and still no row is shown for it.
    batch->addToMany(u"scripts", script);
    show(*batch);
    EXPECT_EQ(rows().rowCount(), 0);
}

TEST_F(ProRootTable, FoldersDroppedBetweenRowsComeRightAfterTheRowAboveAndAreSelected) {
    const QString a = folder(QStringLiteral("a")), b = folder(QStringLiteral("b"));
    const QString c = folder(QStringLiteral("c")), d = folder(QStringLiteral("d"));

    // Above the first row: before every root, not after the first one.
    const auto [taken, action] = dropFolders({a, b}, 0, Where::Above);
    ASSERT_TRUE(taken);
    // A source that is told its data was moved may remove the original, so the table must not
    // report a move for folders it has merely been pointed at.
    EXPECT_NE(action, Qt::MoveAction);
    EXPECT_EQ(rowTexts(), (QStringList{"1 " + a, "2 " + b, "3 /srv/one", "4 /srv/two"}));
    EXPECT_EQ(selectedRows(), (QList<int>{0, 1}));
    EXPECT_TRUE(ordersDense(*script));

    // Between rows 3 and 4: right after row 3, the later roots moved down by two, whatever
    // gaps the order values have.
    for (model::Root* root : script->rootsArray())
        root->setValue(u"order", root->value(u"order").toInt() * 10);
    ASSERT_TRUE(dropFolders({c, d}, 3, Where::Above).first);
    EXPECT_EQ(rowTexts(), (QStringList{"1 " + a, "2 " + b, "3 /srv/one", "4 " + c, "5 " + d,
                                       "6 /srv/two"}));
    EXPECT_EQ(selectedRows(), (QList<int>{3, 4}));
    EXPECT_TRUE(ordersDense(*script));
    // Both new rows are selected, and the destination area shows the root of the first of them,
    // row 3.
    EXPECT_EQ(pro().destRootDrop().representedRoot(), rows().rootForRow(3));
}

// A row holds one root, so one folder can take its place, while two dropped on the same spot are
// refused and leave the old root object there.
TEST_F(ProRootTable, OneFolderDroppedOntoARowReplacesItsRootAndTwoAreRefused) {
    const QString a = folder(QStringLiteral("a")), b = folder(QStringLiteral("b"));
    model::Root* old = rows().rootForRow(1);
    EXPECT_FALSE(dropFolders({a, b}, 1, Where::Onto).first);
    EXPECT_EQ(rows().rootForRow(1), old);

    ASSERT_TRUE(dropFolders({a}, 1, Where::Onto).first);
    EXPECT_EQ(rowTexts(), (QStringList{"1 /srv/one", "2 " + a}));
    // The replaced root is deleted and the row holds another object, so a pointer to the old root
    // must not be used for the row any more.
    EXPECT_TRUE(old->isDeleted());
    EXPECT_EQ(selectedRows(), QList<int>{1});
    EXPECT_EQ(pro().destRootDrop().representedRoot(), rows().rootForRow(1));
    EXPECT_TRUE(ordersDense(*script));

    // Anything but folders is refused.
    QFile file(dir.filePath(QStringLiteral("tree/file")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_FALSE(dropFolders({file.fileName()}, 0, Where::Above).first);
}

TEST_F(ProRootTable, ARowMovedBelowTheLastEndsLast) {
    model::Root* first = rows().rootForRow(0);
    // The target equal to the row count is the gap below the last row.
    ASSERT_TRUE(dragRows(pro().rootsTable(), {0}, pro().rootsTable(), rows().rowCount()));
    EXPECT_EQ(rowTexts(), (QStringList{"1 /srv/two", "2 /srv/one"}));
    // The very same root object is now last: the move renumbers roots and does not make new ones.
    EXPECT_EQ(script->rootsArray().constLast(), first);
    EXPECT_TRUE(ordersDense(*script));
    EXPECT_EQ(script->masterRoot()->completePath(), "/srv/src");
}
