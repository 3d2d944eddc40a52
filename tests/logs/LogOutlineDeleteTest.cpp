/*
 * Presses keys in the outline of runs, then compares the rows shown, the log files on disk and the
 * runs left in the model. The runs are written on the writer's side first, so the window has to
 * reload before its rows can be selected and a key sent. Paths of files that should vanish are
 * noted before the key press, since a delete takes their runs away.
 */
#include "FakeEngine.h"
#include "LogWindowFixture.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::test;

namespace {

using LogOutlineDelete = LogWindowFixture;

// The pid is copied out before the local engine is destroyed, so the caller holds the number of an
// engine that is already gone.
qint32 pidOfKilledEngine() {
    FakeEngine engine;
    return engine.pid();
}

} // namespace

TEST_F(LogOutlineDelete, DeleteRemovesFinishedAndCrashedRunsWithTheirFilesButNoRunUnderWay) {
    model::Script& photos = firstScript();
    FakeEngine engine;
    engine::RunLogWriting* finished = writeRun(photos, day(1), model::kRunResultCompleted);
    // This run and the crashed one below are both stored as in progress. They differ in the pid:
    // this engine lives until the test ends, the other is gone before its run is written.
    engine::RunLogWriting* running =
        writeRun(photos, day(2), model::kRunResultInProgress, {}, engine.pid());
    // Left at 3 by an engine that was killed: not marked yet, as no validating reload came.
    engine::RunLogWriting* crashed =
        writeRun(photos, day(3), model::kRunResultInProgress, {}, pidOfKilledEngine());
    const QStringList goneFiles = filesOf(*finished) + filesOf(*crashed);
    const QStringList keptFiles = filesOf(*running);
    const QString runningUuid = running->uuid();
    // Three runs with two files each. Without this check the later count of 0 could also mean that
    // the files were never written.
    ASSERT_EQ(existing(goneFiles + keptFiles), 6);

    select(photos);
    log().reloadDataWithNoValidation();
    ASSERT_EQ(shownRuns().size(), 3);
    selectTopRows({0, 1, 2});
    QTest::keyClick(&outline(), Qt::Key_Delete);

    EXPECT_EQ(shownRuns(), QStringList{runningUuid});
    EXPECT_EQ(existing(goneFiles), 0);
    EXPECT_EQ(existing(keptFiles), 2);
    // Saved: the store holds the running run only.
    writerContext().refresh(writerObject(photos), false);
    EXPECT_EQ(writerObject(photos)->toMany(u"runLogs").size(), 1);
    EXPECT_FALSE(delegate->managedObjectContext()->hasChanges());
}

TEST_F(LogOutlineDelete, AFinishedBatchRunGoesWithItsMembersFilesAndOneUnderWayStays) {
    model::Script& photos = firstScript();
    auto* mail = context().insertAs<model::RunScript>(QStringLiteral("RunScript"));
    mail->setToOne(u"settings", context().insert(QStringLiteral("Settings")));
    mail->setValue(u"order", 1);
    model::BatchScript* both = addBatchScript({&photos, mail});
    FakeEngine engine;
    model::BatchRunLog* finished = writeBatchRun(*both, day(1), {0, 1});
    // The batch's first member is done; the second still runs.
    model::BatchRunLog* running =
        writeBatchRun(*both, day(2), {0, model::kRunResultInProgress}, engine.pid());
    // The batch run's own result now reads completed while its second member is still in progress,
    // so a delete that looked at this result alone would take the run for finished.
    running->setResult(model::kRunResultCompleted);
    saveWriter();
    const QStringList goneFiles = filesOf(*finished);
    const QStringList keptFiles = filesOf(*running);
    ASSERT_EQ(existing(goneFiles + keptFiles), 8);

    select(*both);
    log().reloadData();
    ASSERT_EQ(shownRuns(), (QStringList{running->uuid(), finished->uuid()}));
    selectTopRows({0, 1});
    QTest::keyClick(&outline(), Qt::Key_Backspace);

    EXPECT_EQ(shownRuns(), QStringList{running->uuid()});
    EXPECT_EQ(existing(goneFiles), 0);
    EXPECT_EQ(existing(keptFiles), 4);
    // The member runs went with their batch run.
    int memberRuns = 0;
    for (model::Script* script : QList<model::Script*>{&photos, mail})
        memberRuns += int(script->runLogs().size());
    // Each script had two member runs, one per batch run; the batch run that stays leaves 1 + 1 =
    // 2.
    EXPECT_EQ(memberRuns, 2);
}

TEST_F(LogOutlineDelete, ASaveThatFailsKeepsTheRunAndEveryFile) {
    model::Script& photos = firstScript();
    engine::RunLogWriting* finished = writeRun(photos, day(1), model::kRunResultCompleted);
    const QStringList files = filesOf(*finished);
    showScript(photos);
    selectTopRows({0});
    {
        // The store's folder is locked for the key press only. The lock ends with the block, so
        // that the save further down can succeed.
        ReadOnlyFolder locked(QFileInfo(storePath()).path());
        QTest::keyClick(&outline(), Qt::Key_Delete);
    }
    EXPECT_EQ(alerts.titles(), QStringList{QStringLiteral("The runs could not be deleted.")});
    EXPECT_EQ(shownRuns(), QStringList{finished->uuid()});
    // Files may go only after the save has gone through: once removed, they could not be brought
    // back for a run that is still listed.
    EXPECT_EQ(existing(files), 2);
    // Nothing is left for a later save to delete either.
    EXPECT_TRUE(delegate->saveAction().ok());
    log().reloadData();
    EXPECT_EQ(shownRuns(), QStringList{finished->uuid()});
}

TEST_F(LogOutlineDelete, OnlyDeleteOrBackspaceWithoutModifiersDeleteAndNeverInPreviewMode) {
    model::Script& photos = firstScript();
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool preview;
        bool deletes;
    } cases[] = {
        {Qt::Key_Delete, Qt::NoModifier, false, true},
        {Qt::Key_Backspace, Qt::NoModifier, false, true},
        {Qt::Key_Delete, Qt::ShiftModifier, false, false},
        {Qt::Key_Delete, Qt::ControlModifier, false, false},
        {Qt::Key_Backspace, Qt::AltModifier, false, false},
        {Qt::Key_Backspace, Qt::MetaModifier, false, false},
        {Qt::Key_D, Qt::NoModifier, false, false},
        {Qt::Key_Delete, Qt::NoModifier, true, false},
    };
    int dayOfMonth = 1;
    for (const auto& c : cases) {
        // Each case's run is a day later than the one before, which puts it in the top row even
        // though runs that earlier cases kept are still listed.
        const QString uuid =
            writeRun(photos, day(dayOfMonth++), model::kRunResultCompleted)->uuid();
        showScript(photos);
        ASSERT_EQ(shownRuns().first(), uuid);
        if (c.preview)
            log().enablePreviewModeForScript(
                photos, std::make_shared<ipc::EngineClient>(
                            ipc::BusKind::Session, QStringLiteral("org.vorn.engine.pid1")));
        selectTopRows({0});
        QTest::keyClick(&outline(), c.key, c.modifiers);
        EXPECT_EQ(!shownRuns().contains(uuid), c.deletes)
            << QKeySequence(c.key | c.modifiers).toString().toStdString()
            << (c.preview ? " in preview mode" : "");
        if (c.preview) log().disablePreviewModeForScript(photos);
    }
    // With nothing selected there is nothing to delete.
    const int before = int(shownRuns().size());
    outline().clearSelection();
    QTest::keyClick(&outline(), Qt::Key_Delete);
    EXPECT_EQ(shownRuns().size(), before);
}
