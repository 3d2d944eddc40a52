/*
 * Covers which runs the log window lists and how the list keeps up with the store. The fixture's
 * writer saves runs through a context of its own, as an engine would, so the window learns of them
 * when it reloads, makes its background check or is told by a run notice. The tests then compare
 * the rows, the selection and the application's own records with what was written. FakeEngine
 * lends a live process id to runs under way, which matters because a reload marks a run as crashed
 * when its engine is gone.
 */
#include "FakeEngine.h"
#include "LogWindowFixture.h"

#include "core/model/Root.h"
#include "widgets/CenteredTextField.h"
#include "widgets/OverlayScrollView.h"

#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::test;

namespace {

using LogWindowRuns = LogWindowFixture;

constexpr quint8 kCopy = 3;

// The message the log shows in place of its rows, or none while the rows show.
std::optional<QString> overlayOf(logs::LogDataSource& log) {
    // The message view takes the place of the scroll view's widget while it shows. Returning
    // nullopt otherwise keeps "rows are showing" apart from a message with empty text.
    auto* message = log.scrollView().messageView();
    if (log.scrollView().widget() != message) return std::nullopt;
    return message->text();
}

} // namespace

TEST_F(LogWindowRuns, TheSelectedScriptsRunsShowNewestFirstAndAScriptWithoutRunsShowsTheOverlay) {
    model::Script& photos = firstScript();
    log().reloadData();
    EXPECT_EQ(overlayOf(log()), QStringLiteral("No run logs available")); // no script selected
    showScript(photos);
    EXPECT_EQ(rows().rowCount(), 0);
    EXPECT_EQ(overlayOf(log()), QStringLiteral("No run logs available"));

    // Written in the order 3, 9, 5, so neither the order of writing nor its reverse would pass for
    // newest first.
    const QString older = writeRun(photos, day(3), model::kRunResultCompleted)->uuid();
    const QString newest = writeRun(photos, day(9), model::kRunResultFailed)->uuid();
    const QString middle = writeRun(photos, day(5), model::kRunResultCanceled)->uuid();
    log().reloadData();
    EXPECT_EQ(shownRuns(), (QStringList{newest, middle, older}));
    EXPECT_EQ(overlayOf(log()), std::nullopt);

    // Another script's runs are its own.
    auto* other = context().insertAs<model::RunScript>(QStringLiteral("RunScript"));
    other->setToOne(u"settings", context().insert(QStringLiteral("Settings")));
    other->setValue(u"order", 1);
    delegate->reloadScripts();
    showScript(*other);
    EXPECT_TRUE(shownRuns().isEmpty());
    EXPECT_EQ(overlayOf(log()), QStringLiteral("No run logs available"));
}

TEST_F(LogWindowRuns, ARunStartedElsewhereAppearsAtTheBackgroundCheckAndAPrunedRunGoes) {
    model::Script& photos = firstScript();
    engine::RunLogWriting* first = writeRun(photos, day(3), model::kRunResultCompleted);
    // Copied now because the record itself is deleted further down, while its uuid is still
    // compared after that.
    const QString firstUuid = first->uuid();
    showScript(photos);
    ASSERT_EQ(shownRuns(), QStringList{firstUuid});
    selectTopRows({0});

    // The daemon's engine starts a run: the store has it before any notice reaches the window.
    FakeEngine engine;
    const QString running =
        writeRun(photos, day(4), model::kRunResultInProgress, {}, engine.pid())->uuid();
    // Saving through the writer's context does not touch the window; the new row has to come from
    // the background check.
    EXPECT_EQ(shownRuns(), QStringList{firstUuid});
    log().findNewBackgroundRuns();
    EXPECT_EQ(shownRuns(), (QStringList{running, firstUuid}));
    // The selected run stays selected where it moved.
    ASSERT_EQ(log().selectedRows().size(), 1);
    // The selection is compared by uuid, since the new run pushes the selected one from row 0 to
    // row 1.
    EXPECT_EQ(
        dynamic_cast<model::AbstractRunLog*>(log().selectedRows().first()->dataItem())->uuid(),
        firstUuid);

    // The engine prunes the old run from the store.
    writerContext().deleteObject(first);
    // The deletion reaches the store with this save; before it, the background check would still
    // find the run.
    saveWriter();
    log().findNewBackgroundRuns();
    EXPECT_EQ(shownRuns(), QStringList{running});
}

TEST_F(LogWindowRuns, RunNoticesAddOneRowForANewRunAndReadTheCompletedRunsRecordAgain) {
    model::Script& photos = firstScript();
    const QString finished = writeRun(photos, day(3), model::kRunResultCompleted)->uuid();
    showScript(photos);
    FakeEngine engine;
    engine::RunLogWriting* started =
        writeRun(photos, day(4), model::kRunResultInProgress, {}, engine.pid());
    const QString uuid = started->uuid();
    // The application reads the script again before it tells the log (as its delegate does).
    context().refresh(&photos, true);
    // A notice may be repeated or name a run the store does not have: the second call must not add
    // another row, and the unknown uuid must add none.
    log().runStarted(uuid);
    log().runStarted(uuid);
    log().runStarted(QStringLiteral("no-such-run"));
    EXPECT_EQ(shownRuns(), (QStringList{uuid, finished}));
    EXPECT_EQ(ours(*started)->result(), model::kRunResultInProgress);

    started->endRun();
    started->setResult(model::kRunResultFailed);
    // The result is now in the store, but the application's record was read while the run was
    // under way. runCompleted() has to read it again for the next check to hold.
    saveWriter();
    outline().clearSelection();
    log().runCompleted(uuid);
    EXPECT_EQ(ours(*started)->result(), model::kRunResultFailed);
    EXPECT_EQ(shownRuns(), (QStringList{uuid, finished}));
    // With nothing selected, the first row is.
    ASSERT_EQ(log().selectedRows().size(), 1);
    EXPECT_EQ(log().selectedRows().first(), rows().rowAt(rows().index(0, 0)));
}

TEST_F(LogWindowRuns, ARunIsMarkedCrashedOnlyWhenItsEngineIsReallyGone) {
    model::Script& photos = firstScript();
    FakeEngine alive;
    auto killed = std::make_unique<FakeEngine>();
    // The pid is kept before reset() ends the process, giving a number whose engine is known to be
    // gone.
    const qint32 killedPid = killed->pid();
    killed.reset();
    // A live process that is no engine: finding that the pid exists is not enough to call the run
    // alive.
    QProcess otherProgram;
    otherProgram.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    ASSERT_TRUE(otherProgram.waitForStarted());

    const struct {
        const char* what;
        int result;
        qint32 pid;
        int after;
    } cases[] = {
        {"a killed engine", model::kRunResultInProgress, killedPid, model::kRunResultCrashed},
        {"a pid another program has now", model::kRunResultInProgress,
         qint32(otherProgram.processId()), model::kRunResultCrashed},
        {"pid 0", model::kRunResultInProgress, 0, model::kRunResultCrashed},
        {"a negative pid", model::kRunResultInProgress, -1, model::kRunResultCrashed},
        {"an engine still running", model::kRunResultInProgress, alive.pid(),
         model::kRunResultInProgress},
        {"a finished run without engine", model::kRunResultCompleted, 0,
         model::kRunResultCompleted},
    };
    QList<engine::RunLogWriting*> written;
    int dayOfMonth = 1;
    for (const auto& c : cases) {
        // Each run is written as under way with its case's pid, on a day of its own. The finished
        // case is ended afterwards, so it differs from the "pid 0" case by its result alone and
        // shows that a finished run is not marked.
        written << writeRun(photos, day(dayOfMonth++), model::kRunResultInProgress, {}, c.pid);
        if (c.result != model::kRunResultInProgress) {
            written.last()->endRun();
            written.last()->setResult(c.result);
        }
    }
    // writeRun() saved each run before the finished case got its result, so that change needs a
    // save of its own.
    saveWriter();
    // Selects without showScript(), which would call reloadData() and so validate the runs too
    // early.
    select(photos);
    // Without validation nothing is marked.
    log().reloadDataWithNoValidation();
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(ours(*written[i])->result(), cases[i].result) << cases[i].what;
    log().reloadData();
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(ours(*written[i])->result(), cases[i].after) << cases[i].what;
    // The mark is the application's to save, and stays.
    ASSERT_TRUE(delegate->saveAction().ok());
    // Validates once more after saving: a run already marked as crashed keeps that result.
    log().reloadData();
    EXPECT_EQ(ours(*written[0])->result(), model::kRunResultCrashed);
    // Waiting after the kill lets the process end before its QProcess is destroyed.
    otherProgram.kill();
    otherProgram.waitForFinished();
}

TEST_F(LogWindowRuns, FullyExpandUnfoldsTheSelectedRunWholeOnceItIsRead) {
    model::Script& photos = firstScript();
    writeRun(photos, day(1), model::kRunResultCompleted,
             {{QStringLiteral("Holiday"), 6},
              {QStringLiteral("Holiday/2025"), 6},
              {QStringLiteral("Holiday/2025/beach.jpg"), kCopy},
              {QStringLiteral("notes.txt"), kCopy}});
    showScript(photos);
    // Nothing is selected yet, so there is no run to unfold.
    EXPECT_FALSE(log().validateFilterItem(app::LogPane::FilterItem::FullyExpand));
    selectTopRows({0});
    // The run is not read yet: it unfolds once it is.
    log().expandSelection();
    // Looks the row up from the top at each call, as indexes kept from before the log was read
    // could be stale. The path is run, Holiday, 2025, beach.jpg, each the first child of the one
    // before.
    const auto beach = [&] {
        const QModelIndex run = rows().index(0, 0);
        const QModelIndex holiday = rows().index(0, 0, run);
        return rows().index(0, 0, rows().index(0, 0, holiday));
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // A valid row is not enough, since rows exist in folded folders too: both 2025 and
            // Holiday must be expanded.
            const QModelIndex row = beach();
            return row.isValid() && outline().isExpanded(row.parent()) &&
                   outline().isExpanded(row.parent().parent());
        },
        60'000));
    EXPECT_TRUE(beach().data().toString().startsWith(QStringLiteral("beach.jpg")));
}

TEST_F(LogWindowRuns, AReloadKeepsWhatTheUserChangedInTheScriptsRoots) {
    auto* photos = dynamic_cast<model::RunScript*>(&firstScript());
    ASSERT_NE(photos, nullptr);
    auto* root = context().insertAs<model::Root>(QStringLiteral("PathRoot"));
    root->setValue(u"order", 0);
    photos->addToMany(u"roots", root);
    // Saves the root without a path first, so the store and the application differ once the path
    // is set below. A reload that read the root again from the store would lose the typed path.
    ASSERT_TRUE(delegate->saveAction().ok());
    root->setValue(u"lastSeenFSPath", QStringLiteral("/typed/but/not/saved"));
    showScript(*photos);
    EXPECT_EQ(root->value(u"lastSeenFSPath").toString(), QStringLiteral("/typed/but/not/saved"));
}
