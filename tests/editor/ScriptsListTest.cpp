/*
 * Drives the scripts list by selection, clicks, keys, drags and menus, then checks the rows, the
 * order of the scripts, the chosen pane and what is left in the store and on disk. The tests
 * number rows from the top: 0 and 1 are the fixed rows, 2 is the "Scripts" header, 3 is the first
 * run script, and the batch divider follows the last run script. Two pieces of shared state steer
 * the outcome: `queue.statuses` sets a script's status by uuid, and `alerts` holds the answers to
 * give and records the alerts shown. Answers must therefore be set before the key that raises the
 * question.
 */
#include "EditorTestSupport.h"

#include "app/base/Alerts.h"
#include "app/base/ScriptQueue.h"
#include "core/model/BatchRunLog.h"
#include "core/model/RunLog.h"
#include "core/store/ObjectContext.h"
#include "support/Screenshots.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QScreen>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::test;

namespace {

using ScriptsList = ScriptsListFixture;

// Keeps what stands before the first newline of each text. Script rows carry a status line under
// the name, so comparing whole texts would tie the order checks to that status.
QStringList firstLines(const QStringList& texts) {
    QStringList lines;
    for (const QString& text : texts)
        lines << text.section(QLatin1Char('\n'), 0, 0);
    return lines;
}

// Returns nothing because a fatal gtest assertion needs a void function. A failed open leaves only
// this helper; the calling test goes on with the failure recorded.
void writeFile(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("run");
}

// A run record of the script, with its two files written.
model::RunLog* addRun(store::ObjectContext& context, model::Script& script,
                      model::BatchRunLog* batchRun, QStringList& files) {
    auto* log = context.insertAs<model::RunLog>(QStringLiteral("RunLog"));
    log->setToOne(u"parentScript", &script);
    if (batchRun) log->setToOne(u"parentBatchRun", batchRun);
    // A non-fatal check is used since this function returns a value. A path that could not be made
    // is reported and skipped, and the others are appended to `files`, so one list can gather
    // several runs.
    for (const Result<QString>& path : {log->logFilePath(), log->detailsFilePath()}) {
        EXPECT_TRUE(path.ok());
        if (!path.ok()) continue;
        writeFile(path.value());
        files << path.value();
    }
    return log;
}

// Gives -1 when the fetch fails, so a failure can't pass for the zero that the delete tests
// expect. Objects already marked deleted are left out of the count.
int countOf(store::ObjectContext& context, const QString& entity) {
    auto found = context.fetch(entity);
    if (!found) return -1;
    int count = 0;
    for (store::ManagedObject* object : *found)
        if (!object->isDeleted()) ++count;
    return count;
}

// True for an empty list as well, so the caller has to fill the list first for the answer to mean
// anything.
bool allExist(const QStringList& files) {
    for (const QString& file : files)
        if (!QFileInfo::exists(file)) return false;
    return true;
}

// Not the opposite of allExist: with one file left out of two, both give false. A complete removal
// has to be checked with this one.
bool noneExists(const QStringList& files) {
    for (const QString& file : files)
        if (QFileInfo::exists(file)) return false;
    return true;
}

} // namespace

TEST_F(ScriptsList, ShowsTheFixedRowsThenEachGroupUnderItsHeader) {
    firstScript().setName(QStringLiteral("Photos"));
    model::RunScript* mail = addRunScript(QStringLiteral("Mail"));
    EXPECT_EQ(firstLines(rowTexts(view())),
              (QStringList{"Summary", "Schedule", "Scripts", "Photos", "Mail"}));
    // Without batch scripts there is no divider: its row is past the end.
    EXPECT_EQ(source().rowCount(), 2 + 3);
    // Two fixed rows, one header and two scripts take rows 0 to 4, so the divider row is 5, equal
    // to the row count, and asking for a script there gives null.
    EXPECT_EQ(source().runBatchDividerRow(), source().rowCount());
    EXPECT_EQ(source().scriptForTableIndex(source().runBatchDividerRow()), nullptr);

    addBatchScript(QStringLiteral("Nightly"), {mail});
    EXPECT_EQ(firstLines(rowTexts(view())), (QStringList{"Summary", "Schedule", "Scripts", "Photos",
                                                         "Mail", "Batch Scripts", "Nightly"}));
    // Now there are three scripts and four other rows, seven in all: Mail is at row 4, the divider
    // at 5 and Nightly at 6.
    EXPECT_EQ(source().rowCount(), 3 + 4);
    EXPECT_EQ(source().rowForRunScript(*mail), 4);
    // A batch script has no row among the run scripts, so the lookup answers -1 even though the
    // script is in the list.
    EXPECT_EQ(pane().rowForRunScript(*scriptNamed(QStringLiteral("Nightly"))), -1);
    EXPECT_EQ(source().scriptForTableIndex(6)->name(), QStringLiteral("Nightly"));
    for (int row : {0, 1, 2, 5})
        EXPECT_EQ(source().scriptForTableIndex(row), nullptr) << row;
    // Script rows are two lines high, headers one, the fixed rows 24 pixels.
    const int line = view().cellHeight();
    EXPECT_EQ(view().rowHeight(0), 24);
    EXPECT_EQ(view().rowHeight(2), line + 2);
    EXPECT_EQ(view().rowHeight(5), line + 2);
    EXPECT_EQ(view().rowHeight(3), 2 * line);
}

TEST_F(ScriptsList, TheSecondLineTellsTheQueueStatusOrTheLastRun) {
    model::Script& script = firstScript();
    script.setName(QStringLiteral("Photos"));
    const struct {
        int status;
        const char* line;
    } cases[] = {{app::kNotQueued, "Last Run: Never"}, {app::kPreviewQueued, "Queued"},
                 {app::kRunQueued, "Queued"},          {app::kRunning, "Running"},
                 {app::kPreviewing, "Scanning"},       {app::kPreviewShown, "Preview ready"}};
    // The text is asked for again right after each status change, without a redisplay in between,
    // so it has to follow the queue's present state. "Last Run: Never" stands for a script that is
    // not queued and has no run recorded.
    for (const auto& c : cases) {
        queue.statuses[script.uuid()] = c.status;
        EXPECT_EQ(source().index(3).data().toString(),
                  QStringLiteral("Photos\n") + QString::fromUtf8(c.line))
            << c.status;
    }
}

TEST_F(ScriptsList, RenamingToSeveralLinesKeepsTheFirstAndStartsNoOtherRename) {
    firstScript().setName(QStringLiteral("Photos"));
    addRunScript(QStringLiteral("Mail"));
    view().selectRow(3);
    view().renameAction();
    auto* editor = view().viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("Photos"));
    editor->setText(QStringLiteral("Holiday photos\nsecond line"));
    // Tab ends the edit and, in Qt's item views, can also open the editor of the next item. The
    // checks below make sure that only the rename happens: Mail keeps its name and the table gets
    // the focus back.
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_EQ(firstScript().name(), QStringLiteral("Holiday photos"));
    // The table has the keys again, and no editor is open on another row.
    EXPECT_EQ(view().window()->focusWidget(), &view());
    // Item views dispose of a closed editor with deleteLater, so it stays a child of the viewport
    // until its deferred delete is handled. Without this line the search below could still find
    // the old editor.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(view().viewport()->findChildren<QLineEdit*>().isEmpty());
    EXPECT_EQ(scriptNamed(QStringLiteral("Mail"))->name(), QStringLiteral("Mail"));
}

TEST_F(ScriptsList, ChoosingARowSwitchesThePane) {
    firstScript().setName(QStringLiteral("Photos"));
    model::BatchScript* batch = addBatchScript(QStringLiteral("Nightly"), {&firstScript()});
    const auto click = [this](int row) {
        QTest::mouseClick(view().viewport(), Qt::LeftButton, Qt::NoModifier,
                          view().visualRect(source().index(row)).center());
    };
    click(3);
    EXPECT_EQ(window().selectedTab(), app::MainWindow::kContentTab);
    EXPECT_EQ(scripts().selection(), &firstScript());
    click(0);
    EXPECT_EQ(window().selectedTab(), app::MainWindow::kSummaryTab);
    EXPECT_EQ(scripts().selection(), nullptr);
    // Photos is at row 3 and the divider at 4, which puts the only batch script at row 5.
    click(5);
    EXPECT_EQ(scripts().selection(), batch);
    // The headers are no place to stand: choosing one comes back to "Summary".
    view().selectRow(2);
    EXPECT_EQ(view().selectedRows(), QList<int>{0});
    EXPECT_EQ(window().selectedTab(), app::MainWindow::kSummaryTab);
    EXPECT_EQ(scripts().selection(), nullptr);
}

TEST_F(ScriptsList, AThreeRowBlockDraggedAboveTheFirstRowKeepsItsOrder) {
    firstScript().setName(QStringLiteral("A"));
    for (const char* name : {"B", "C", "D", "E"})
        addRunScript(QString::fromUtf8(name));
    // The last argument is the row above which the block is dropped. A to E stand at rows 3 to 7,
    // so C, D and E (5, 6, 7) go above A. They end up at rows 3 to 5, still selected and in the
    // same order among themselves.
    ASSERT_TRUE(dragRows(view(), {5, 6, 7}, view(), 3));
    EXPECT_EQ(namesInOrder(), (QStringList{"C", "D", "E", "A", "B"}));
    EXPECT_TRUE(ordersDense());
    EXPECT_EQ(view().selectedRows(), (QList<int>{3, 4, 5}));
    EXPECT_EQ(scripts().selectedObjects().size(), 3);
}

TEST_F(ScriptsList, ARunScriptDroppedOnTheDividerBecomesTheLastRunScript) {
    firstScript().setName(QStringLiteral("A"));
    model::RunScript* b = addRunScript(QStringLiteral("B"));
    addRunScript(QStringLiteral("C"));
    addBatchScript(QStringLiteral("Nightly"), {b});
    // A, B and C are at rows 3 to 5 and the divider at 6. Dropping above the divider means the end
    // of the run scripts, not the start of the batch group.
    ASSERT_TRUE(dragRows(view(), {3}, view(), source().runBatchDividerRow()));
    // Run and batch scripts share one order, in which A now comes after Nightly. The list still
    // shows A above the divider because it groups the scripts by kind.
    EXPECT_EQ(namesInOrder(), (QStringList{"B", "C", "Nightly", "A"}));
    EXPECT_EQ(firstLines(rowTexts(view())).mid(3),
              (QStringList{"B", "C", "A", "Batch Scripts", "Nightly"}));
    EXPECT_TRUE(ordersDense());
}

TEST_F(ScriptsList, FixedRowsAndHeadersStayAndNoScriptLandsInTheOtherGroup) {
    firstScript().setName(QStringLiteral("A"));
    model::RunScript* b = addRunScript(QStringLiteral("B"));
    addBatchScript(QStringLiteral("Nightly"), {b});
    addBatchScript(QStringLiteral("Weekly"), {b});
    // Rows: Summary, Schedule, Scripts, A, B, Batch Scripts, Nightly, Weekly.
    const struct {
        QList<int> rows;
        // The row above which the rows are dropped; 8 is one past the last row here and so means
        // below everything.
        int target;
        const char* why;
    } refused[] = {
        {{0}, 4, "Summary"},
        {{1}, 4, "Schedule"},
        {{2}, 4, "the Scripts header"},
        {{5}, 3, "the Batch Scripts header"},
        {{3}, 7, "a run script among the batch scripts"},
        {{3}, 8, "a run script below the batch scripts"},
        {{6}, 3, "a batch script among the run scripts"},
        {{6}, 5, "a batch script above the divider"},
        {{4, 6}, 3, "a run and a batch script together"},
        {{4}, 1, "a script above the Scripts header"},
    };
    // A refused drag has to leave the order as it was, so each case starts from the same rows and
    // the row numbers in the table stay valid throughout.
    const QStringList before = namesInOrder();
    for (const auto& c : refused) {
        EXPECT_FALSE(dragRows(view(), c.rows, view(), c.target)) << c.why;
        EXPECT_EQ(namesInOrder(), before) << c.why;
    }
    // The divider can't be selected, but rows that name it don't make a drag either.
    EXPECT_EQ(source().mimeData({source().index(3), source().index(5)}), nullptr);
    // A move inside the batch group is accepted: Weekly goes from row 7 to above Nightly at row 6.
    // This shows that the refusals above come from the rows and targets chosen, not from drags of
    // batch scripts as such.
    ASSERT_TRUE(dragRows(view(), {7}, view(), 6));
    EXPECT_EQ(namesInOrder(), (QStringList{"A", "B", "Weekly", "Nightly"}));
}

TEST_F(ScriptsList, ACopyDragMakesACopyWithANewIdentityAndABatchCopySharesItsMembers) {
    firstScript().setName(QStringLiteral("A"));
    model::RunScript* b = addRunScript(QStringLiteral("B"));
    model::BatchScript* batch = addBatchScript(QStringLiteral("Nightly"), {&firstScript(), b});

    // With Control held the drag copies instead of moving. B at row 4 stays, and its copy lands
    // above A at row 3, where it becomes the selection.
    ASSERT_TRUE(dragRows(view(), {4}, view(), 3, Qt::ControlModifier));
    EXPECT_EQ(firstLines(rowTexts(view())).mid(3, 3), (QStringList{"B Copy", "A", "B"}));
    model::Script* copy = scriptNamed(QStringLiteral("B Copy"));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->uuid(), b->uuid());
    EXPECT_TRUE(ordersDense());
    EXPECT_EQ(view().selectedRows(), QList<int>{3});

    // With B Copy, A and B at rows 3 to 5 the divider is at 6 and the batch at 7; the row count,
    // 8, then serves as the drop place below the last row.
    const int batchRow = source().runBatchDividerRow() + 1;
    ASSERT_TRUE(dragRows(view(), {batchRow}, view(), source().rowCount(), Qt::ControlModifier));
    auto* batchCopy =
        dynamic_cast<model::BatchScript*>(scriptNamed(QStringLiteral("Nightly Copy")));
    ASSERT_NE(batchCopy, nullptr);
    EXPECT_NE(batchCopy->uuid(), batch->uuid());
    EXPECT_EQ(batchCopy->scriptsArray(), batch->scriptsArray());
    // A, B and B Copy make three. Copying the batch added no run scripts, since the copy refers to
    // the same members.
    EXPECT_EQ(countOf(context(), QStringLiteral("RunScript")), 3);
}

TEST_F(ScriptsList, DeleteOrBackspaceAsksThenRemovesTheScriptWithItsFiles) {
    firstScript().setName(QStringLiteral("Keep"));
    for (const Qt::Key key : {Qt::Key_Delete, Qt::Key_Backspace}) {
        SCOPED_TRACE(key);
        model::RunScript* script = addRunScript(QStringLiteral("Old"));
        QStringList files;
        // Each run brings two files, so two runs and the catalog below give five files that the
        // deletion has to remove.
        addRun(context(), *script, nullptr, files);
        addRun(context(), *script, nullptr, files);
        files << script->catalogStoragePath().value();
        writeFile(files.last());
        // Saved beforehand, so that the later check for unsaved changes speaks of the deletion
        // alone: it must have saved its own work.
        ASSERT_TRUE(delegate->saveAction().ok());
        const int row = source().rowForRunScript(*script);

        // Cancel keeps everything.
        alerts.answer({QStringLiteral("Cancel")});
        view().selectRow(row);
        pressKey(key);
        ASSERT_EQ(alerts.titles().size(), 1);
        EXPECT_EQ(alerts.titles().last(),
                  QStringLiteral("Are you sure you wish to delete the script \"Old\"?"));
        EXPECT_NE(scriptNamed(QStringLiteral("Old")), nullptr);
        EXPECT_TRUE(allExist(files));

        alerts.shown.clear();
        alerts.answer({QStringLiteral("OK")});
        // The script is still selected after the Cancel, so the key can be pressed again without
        // choosing the row anew.
        pressKey(key);
        EXPECT_EQ(alerts.shown.size(), 1u);
        EXPECT_EQ(scriptNamed(QStringLiteral("Old")), nullptr);
        EXPECT_TRUE(noneExists(files));
        EXPECT_FALSE(context().hasChanges());
        EXPECT_EQ(countOf(context(), QStringLiteral("RunLog")), 0);
        // Only "Keep" is left. That holds in both passes of the loop, as each one adds its own
        // "Old" and deletes it.
        EXPECT_EQ(countOf(context(), QStringLiteral("Script")), 1);
        EXPECT_TRUE(ordersDense());
        alerts.shown.clear();
    }
}

TEST_F(ScriptsList, TheDeleteQuestionShowsALongNameWhole) {
    const QString name = QStringLiteral(
        "PhotosAndVideosOfEveryFamilyHolidaySince2009KeptOnTheBackupDiskInTheHall");
    model::RunScript* script = addRunScript(name);
    alerts.answer({QStringLiteral("Cancel")});
    view().selectRow(source().rowForRunScript(*script));
    pressKey(Qt::Key_Delete);
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_TRUE(alerts.shown.front().title.contains(name));

    // The question as its box shows it: the name may break anywhere, but nothing is cut off.
    const std::unique_ptr<QMessageBox> box = app::makeAlertBox(alerts.shown.front());
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    // This is the object name Qt gives to the text label inside a message box.
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr);
    const int room = label->contentsRect().width();
    // Lays the label's text out a second time at the width the label really has. An ideal width
    // above `room` would mean a piece that can't be broken and sticks out at the side; a height
    // above the label's would mean lines cut off below. The document margin is set to zero because
    // Qt's default one would add to both measures.
    QTextDocument laidOut;
    laidOut.setDocumentMargin(0);
    laidOut.setDefaultFont(label->font());
    laidOut.setHtml(label->text());
    laidOut.setTextWidth(room);
    EXPECT_LE(laidOut.idealWidth(), room);
    EXPECT_LE(laidOut.size().height(), label->contentsRect().height());
    EXPECT_LE(box->width(), box->screen()->availableGeometry().width());
    EXPECT_TRUE(saveLightAndDarkScreenshots(*box, QStringLiteral("delete-question-long-name")));
    box->hide();
}

TEST_F(ScriptsList, DeletingTheFirstRunScriptComesBackToTheSummary) {
    firstScript().setName(QStringLiteral("A"));
    addRunScript(QStringLiteral("B"));
    alerts.answer({QStringLiteral("OK")});
    view().selectRow(3);
    ASSERT_EQ(window().selectedTab(), app::MainWindow::kContentTab);
    pressKey(Qt::Key_Delete);
    EXPECT_EQ(namesInOrder(), QStringList{"B"});
    // B has moved up to row 3, the row that was selected, yet the selection goes to "Summary" and
    // not to the script that took the place.
    EXPECT_EQ(view().selectedRows(), QList<int>{0});
    EXPECT_EQ(window().selectedTab(), app::MainWindow::kSummaryTab);
}

TEST_F(ScriptsList, NothingIsDeletedWithoutAScriptRowOrWithAModifier) {
    firstScript().setName(QStringLiteral("A"));
    const struct {
        int row; // -1: nothing selected
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } cases[] = {
        {-1, Qt::Key_Delete, Qt::NoModifier},      {0, Qt::Key_Delete, Qt::NoModifier},
        {1, Qt::Key_Backspace, Qt::NoModifier},    {3, Qt::Key_Delete, Qt::ControlModifier},
        {3, Qt::Key_Backspace, Qt::ShiftModifier}, {3, Qt::Key_Delete, Qt::AltModifier}};
    // An OK stands ready on purpose: if one of these keys did raise the question, the script would
    // be deleted and the check of the names would fail too.
    alerts.answer({QStringLiteral("OK")});
    for (const auto& c : cases) {
        if (c.row < 0)
            view().selectionModel()->clearSelection();
        else
            view().selectRow(c.row);
        pressKey(c.key, c.modifiers);
        EXPECT_TRUE(alerts.shown.empty()) << c.row << " " << c.modifiers;
        EXPECT_EQ(namesInOrder(), QStringList{"A"});
    }
}

TEST_F(ScriptsList, AnActiveScriptIsNotDeleted) {
    firstScript().setName(QStringLiteral("A"));
    for (int status : {app::kRunQueued, app::kRunning, app::kPreviewShown}) {
        queue.statuses[firstScript().uuid()] = status;
        view().selectRow(3);
        pressKey(Qt::Key_Delete);
        // The active script gets a notice in place of the delete question. The titles are compared
        // as a whole list, so a question shown besides the notice would fail as well, and the list
        // is cleared for the next status.
        ASSERT_EQ(alerts.titles(), QStringList{"Script is active"}) << status;
        EXPECT_EQ(namesInOrder(), QStringList{"A"});
        alerts.shown.clear();
    }
}

namespace {

// A batch of two scripts that ran once as a batch, and one of them once alone.
struct BatchWithRuns {
    model::RunScript* first = nullptr;
    model::RunScript* second = nullptr;
    model::BatchScript* batch = nullptr;
    QStringList memberRunFiles; // the batch run's
    QStringList ownRunFiles;    // the first script's own run
};

} // namespace

// Adds a batch with recorded runs to the list fixture. The runs are of two kinds, those made as
// part of the batch and one made by a member alone, so a test can tell which of them a deletion
// takes along.
class ScriptsListBatchDelete : public ScriptsListFixture {
protected:
    BatchWithRuns makeBatchWithRuns() {
        BatchWithRuns made;
        // firstScript() has to be a run script here, because the result of the cast is used at
        // once.
        made.first = dynamic_cast<model::RunScript*>(&firstScript());
        made.first->setName(QStringLiteral("First"));
        made.second = addRunScript(QStringLiteral("Second"));
        made.batch = addBatchScript(QStringLiteral("Both"), {made.first, made.second});
        auto* batchRun = context().insertAs<model::BatchRunLog>(QStringLiteral("BatchRunLog"));
        batchRun->setToOne(u"parentScript", made.batch);
        addRun(context(), *made.first, batchRun, made.memberRunFiles);
        addRun(context(), *made.second, batchRun, made.memberRunFiles);
        addRun(context(), *made.first, nullptr, made.ownRunFiles);
        // Saved, the store holds one batch run and three runs: four files in `memberRunFiles` and
        // two in `ownRunFiles`. The check is non-fatal since the function returns a value.
        EXPECT_TRUE(delegate->saveAction().ok());
        return made;
    }
};

TEST_F(ScriptsListBatchDelete, RemovesTheBatchRunsWithTheirFilesAndKeepsTheMembers) {
    const BatchWithRuns made = makeBatchWithRuns();
    alerts.answer({QStringLiteral("OK")});
    view().selectRow(source().runBatchDividerRow() + 1);
    pressKey(Qt::Key_Delete);

    EXPECT_EQ(namesInOrder(), (QStringList{"First", "Second"}));
    EXPECT_TRUE(ordersDense());
    EXPECT_EQ(countOf(context(), QStringLiteral("BatchRunLog")), 0);
    // Of the three runs the two that belong to the batch run are gone; what remains is the run the
    // first script made alone, together with its files.
    EXPECT_EQ(countOf(context(), QStringLiteral("RunLog")), 1);
    EXPECT_EQ(made.first->runLogs().size(), 1);
    EXPECT_TRUE(noneExists(made.memberRunFiles));
    EXPECT_TRUE(allExist(made.ownRunFiles));
}

TEST_F(ScriptsListBatchDelete, ASaveThatFailsRemovesNothing) {
    const BatchWithRuns made = makeBatchWithRuns();
    // Two alerts are expected, the delete question and then the notice that it failed, so two
    // answers are needed.
    alerts.answer({QStringLiteral("OK"), QStringLiteral("OK")});
    view().selectRow(source().runBatchDividerRow() + 1);
    {
        // Locks the folder that holds the store for the length of this block only, so the deletion
        // can't save. The lock has to end before the save at the bottom of the test, which must
        // succeed.
        ReadOnlyFolder locked(QFileInfo(storePath()).path());
        pressKey(Qt::Key_Delete);
    }
    ASSERT_EQ(alerts.shown.size(), 2u);
    EXPECT_EQ(alerts.titles().last(), QStringLiteral("The script could not be deleted."));
    EXPECT_EQ(namesInOrder(), (QStringList{"First", "Second", "Both"}));
    EXPECT_EQ(countOf(context(), QStringLiteral("BatchRunLog")), 1);
    EXPECT_EQ(countOf(context(), QStringLiteral("RunLog")), 3);
    EXPECT_TRUE(allExist(made.memberRunFiles));
    EXPECT_TRUE(allExist(made.ownRunFiles));
    EXPECT_EQ(made.batch->scriptsArray().size(), 2);
    // Nothing is left for a later save to delete either.
    EXPECT_TRUE(delegate->saveAction().ok());
    EXPECT_EQ(countOf(context(), QStringLiteral("BatchRunLog")), 1);
}

TEST_F(ScriptsListBatchDelete, DeletingARunScriptTakesItOutOfItsBatchesOnly) {
    const BatchWithRuns made = makeBatchWithRuns();
    model::RunScript* third = addRunScript(QStringLiteral("Third"));
    // Third joins behind First and Second. Deleting Second thus takes a member out of the middle,
    // and the two left must keep their order.
    made.batch->addToMany(u"scripts", third);
    alerts.answer({QStringLiteral("OK")});
    view().selectRow(source().rowForRunScript(*made.second));
    pressKey(Qt::Key_Delete);

    EXPECT_EQ(namesInOrder(), (QStringList{"First", "Both", "Third"}));
    QStringList members;
    for (const model::Script* member : made.batch->scriptsArray())
        members << member->name();
    EXPECT_EQ(members, (QStringList{"First", "Third"}));
    EXPECT_TRUE(ordersDense());
}

TEST_F(ScriptsList, UndoAfterADeleteBringsNothingBack) {
    firstScript().setName(QStringLiteral("A"));
    addRunScript(QStringLiteral("B"));
    ASSERT_TRUE(delegate->saveAction().ok());
    alerts.answer({QStringLiteral("OK")});
    view().selectRow(4);
    pressKey(Qt::Key_Delete);
    ASSERT_EQ(namesInOrder(), QStringList{"A"});
    // The deletion leaves no undo step behind. The undo action is called all the same, to see that
    // it changes nothing in the list.
    EXPECT_FALSE(context().canUndo());
    delegate->undoAction();
    EXPECT_EQ(namesInOrder(), QStringList{"A"});
}

TEST_F(ScriptsList, TheContextMenuActsOnTheRowUnderThePointer) {
    firstScript().setName(QStringLiteral("A"));
    addRunScript(QStringLiteral("B"));
    QStringList titles;
    for (QAction* item : view().scriptMenu().actions())
        titles << item->text();
    // The empty title is the separator between the editing items and the run items.
    EXPECT_EQ(titles, (QStringList{"Rename", "Duplicate", "Delete", "", "Preview", "Run"}));

    // The event is sent to the viewport with a position in its coordinates, just as visualRect
    // gives them. Nothing has been selected before, so the selection checked below must come from
    // the event itself.
    QContextMenuEvent onB(QContextMenuEvent::Mouse, view().visualRect(source().index(4)).center(),
                          QPoint());
    QApplication::sendEvent(view().viewport(), &onB);
    EXPECT_EQ(scripts().selection(), scriptNamed(QStringLiteral("B")));
    EXPECT_TRUE(view().menuItem(QStringLiteral("Duplicate"))->isEnabled());
    view().menuItem(QStringLiteral("Duplicate"))->trigger();
    EXPECT_EQ(namesInOrder(), (QStringList{"A", "B", "B Copy"}));
    // Closed before the next event, since the check that "Summary" opens no menu would otherwise
    // see this one still open.
    view().scriptMenu().hide();

    QContextMenuEvent onSummary(QContextMenuEvent::Mouse,
                                view().visualRect(source().index(0)).center(), QPoint());
    QApplication::sendEvent(view().viewport(), &onSummary);
    EXPECT_FALSE(view().scriptMenu().isVisible());
    EXPECT_EQ(view().selectedRows(), QList<int>{0});
}

TEST_F(ScriptsList, TheContextMenusRunItemCancelsWhileItsScriptRuns) {
    firstScript().setName(QStringLiteral("A"));
    const QString uuid = firstScript().uuid();
    queue.statuses[uuid] = app::kRunning;
    QContextMenuEvent onA(QContextMenuEvent::Mouse, view().visualRect(source().index(3)).center(),
                          QPoint());
    QApplication::sendEvent(view().viewport(), &onA);
    // The menu can be hidden straight away: its items keep the titles and the enabled state they
    // got when it opened, and are triggered directly. The event is sent again further down because
    // the status has changed since.
    view().scriptMenu().hide();
    QAction* cancel = view().menuItem(QStringLiteral("Cancel Run"));
    ASSERT_NE(cancel, nullptr);
    EXPECT_FALSE(view().menuItem(QStringLiteral("Preview"))->isEnabled());
    cancel->trigger();
    EXPECT_TRUE(queue.calls.contains(QStringLiteral("cancel ") + uuid))
        << queue.calls.join(", ").toStdString();

    // Once the run is over the item runs the script again.
    queue.statuses[uuid] = app::kNotQueued;
    QApplication::sendEvent(view().viewport(), &onA);
    view().scriptMenu().hide();
    ASSERT_NE(view().menuItem(QStringLiteral("Run")), nullptr);
    view().menuItem(QStringLiteral("Run"))->trigger();
    EXPECT_TRUE(queue.calls.contains(QStringLiteral("queue %1 2").arg(uuid)))
        << queue.calls.join(", ").toStdString();
}
