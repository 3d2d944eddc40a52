/*
 * Checks what the rows say and how they look: a run's name, counts, tooltip and background, an
 * item's action and event lines, and a batch's summed counts. Each test writes through the
 * fixture's writer objects, saves, and reads the result back through a separate reading context,
 * so only what was saved reaches the model. Most tests walk a table of cases whose expected
 * strings are written out. The fixture's `run` is the current run that helpers such as reading()
 * work on, which is why tests that need more than one reassign it.
 */
#include "LogTreeFixture.h"

#include "core/codes/EventCodes.h"
#include "logs/preview/PreviewActionMenu.h"
#include "widgets/SmallSystemFont.h"

#include <QApplication>

using namespace vorn;

namespace {

using LogTreeRowTexts = test::LogTreeFixture;

// Copy actions count down from 100, one for each root: 100 is the first root, 99 the second, 98
// the third.
constexpr quint8 kCopy = 3, kCopyFromFirstRoot = 100;

} // namespace

TEST_F(LogTreeRowTexts, ARunsRowSaysHowItEndedOrStandsWithItsCountsTooltipAndBackground) {
    enum class Background { Highlight, PaleHighlight, Grey };
    struct Case {
        const char* what;
        // By the cases below, 0 is completed, 1 failed, 2 canceled, 3 still running and 4 crashed.
        int result;
        // When false, a run that has ended shows dashes for its counts, while a running one shows
        // nothing at all.
        bool countsValid;
        bool previewMode;
        // Matters here only for a running run: 4 turns "Running..." into "Scanning...".
        int queueStatus;
        bool key;
        const char* suffix;
        const char* counts;
        const char* tooltip; // "" for none
        Background background;
    };
    const Case cases[] = {
        {"completed", 0, true, false, 0, true, "", " 3  1  0", "3 successes, 1 warning, and 0 errors",
         Background::Highlight},
        {"failed", 1, true, false, 0, true, " (Failed)", " 1  0  2", "1 success, 0 warnings, and 2 errors",
         Background::Highlight},
        {"canceled", 2, true, false, 0, false, " (Canceled)", " 1  0  2",
         "1 success, 0 warnings, and 2 errors", Background::Grey},
        {"crashed, never read", 4, false, false, 0, true, " (Crashed)", " -  -  - ",
         "No success/warning/error statistics recorded", Background::Highlight},
        {"counts never made valid", 0, false, false, 0, true, "", " -  -  - ",
         "3 successes, 1 warning, and 0 errors", Background::Highlight},
        {"running", 3, false, false, 0, true, " (Running...)", "", "", Background::PaleHighlight},
        {"running, not key", 3, false, false, 0, false, " (Running...)", "", "", Background::Grey},
        {"previewed", 3, false, true, 0, true, " (Waiting for user)", "", "",
         Background::PaleHighlight},
        {"scanning", 3, false, false, 4, true, " (Scanning...)", "", "",
         Background::PaleHighlight},
    };
    const QPalette palette = QApplication::palette();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        run = newRun();
        // A result of 0 stores 3, 1 and 0, any other 1, 0 and 2, so the tooltips cover both "1
        // success" and "3 successes", and the plural after 0.
        run->setEventCounts(c.result == 0 ? 3 : 1, c.result == 0 ? 1 : 0, c.result == 0 ? 0 : 2);
        run->setValue(u"numEventsAreValid", c.countsValid);
        run->setResult(c.result);
        saveWriter();
        // With the old reading context gone, reading() has to work from the store as just saved,
        // not from objects left by the previous case.
        reader.reset();
        context.inPreviewMode = [&] { return c.previewMode; };
        // Only the run's own script has the case's status, so a lookup under another uuid would
        // give 0 and fail the "scanning" case.
        context.scriptStatus = [&](const QString& uuid) {
            return uuid == script->uuid() ? c.queueStatus : 0;
        };
        context.isKeyWindow = [&] { return c.key; };
        showTops({reading()}, false); // the runs are never read

        const QModelIndex row = model->index(0, 0);
        const logs::LogTreeItem& item = *rowOf(row);
        const QString name = row.data().toString();
        // Built from the run's own start time in local time, so the expected name holds in
        // whatever time zone the test runs.
        const QString time = QLocale().toString(run->startTime().toLocalTime(), QLocale::ShortFormat);
        EXPECT_EQ(name, time + QString::fromUtf8(c.suffix));
        EXPECT_EQ(model->index(0, 1).data().toString(), QString::fromUtf8(c.counts));
        EXPECT_EQ(row.data(Qt::ToolTipRole).toString(), QString::fromUtf8(c.tooltip));
        // On its band the name reads in the text colour; the selection alone takes the
        // highlight and the text drawn on it.
        EXPECT_FALSE(row.data(Qt::ForegroundRole).isValid());
        // One line of text, so the bare row height without any event lines.
        EXPECT_DOUBLE_EQ(item.rowHeight(), 17.0);

        const logs::RowBackground background = item.bgRectColor();
        const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
        switch (c.background) {
        case Background::Grey:
            // Being in a window that isn't key decides the grey, whatever the result: both a
            // canceled and a running run get it.
            EXPECT_EQ(background.color, palette.color(QPalette::Inactive, QPalette::Mid));
            break;
        case Background::Highlight: {
            // A tint of the highlight, so that the selected run's own highlight stands out.
            ASSERT_TRUE(background.gradient);
            const QColor top = *background.gradient->colorStopAtIndex(0);
            EXPECT_NE(top.rgba(), highlight.rgba());
            // Hue runs from 0 to 1, so 0.02 allows about 7 degrees on the colour circle.
            EXPECT_NEAR(top.hsvHueF(), highlight.hsvHueF(), 0.02);
            break;
        }
        case Background::PaleHighlight: {
            ASSERT_TRUE(background.gradient);
            const QColor top = *background.gradient->colorStopAtIndex(0);
            // A running or previewed run keeps the highlight's hue but has to be less saturated,
            // which tells it from a run that has ended.
            EXPECT_LT(top.hsvSaturationF(), highlight.hsvSaturationF());
            EXPECT_NEAR(top.hsvHueF(), highlight.hsvHueF(), 0.01);
            break;
        }
        }
    }
}

// All cases go into one run as sibling items, and each row is then looked up by its path. A
// success alone adds no event lines, as "copied" shows, but next to a warning or an error it gets
// a line too: "warned" has one of each and so two lines.
TEST_F(LogTreeRowTexts, AnItemsRowShowsItsActionAndTheLinesAndOvalOfItsWorstEvent) {
    struct Case {
        const char* path;
        quint8 action;
        QList<std::uint16_t> events;
        const char* firstLine;
        int eventLines;
        // Empty when the item has neither a warning nor an error.
        std::optional<QColor> oval;
    };
    // Both ovals have an opacity of a quarter; red stands for an error, yellow for a warning.
    const QColor red = QColor::fromRgbF(1, 0, 0, 0.25f), yellow = QColor::fromRgbF(1, 1, 0, 0.25f);
    const Case cases[] = {
        {"copied", kCopy, {event::kCopy}, "copied (Copy)", 0, std::nullopt},
        {"from-first", kCopyFromFirstRoot, {}, "from-first (Copy from Location 1)", 0,
         std::nullopt},
        {"warned", kCopy, {event::kCopy, event::kCouldntCopyAttributes}, "warned (Copy)", 2,
         yellow},
        // The error outranks the warning and the success, whichever came first.
        {"warned-then-failed", kCopy, {event::kCouldntCopyAttributes, event::kCopyFailed},
         "warned-then-failed (Copy)", 2, red},
        {"failed-after-success", kCopy, {event::kCopy, event::kCopyFailed},
         "failed-after-success (Copy)", 2, red},
        {"failed-before-success", kCopy, {event::kCopyFailed, event::kCopy},
         "failed-before-success (Copy)", 2, red},
    };
    for (const Case& c : cases) {
        // Events go to the entry begun last, so each case's events have to be logged before the
        // next entry begins.
        run->beginLogEntry(QString::fromUtf8(c.path), c.action);
        for (const std::uint16_t code : c.events)
            run->eventWithEventCode(code);
    }
    endRun();
    showTops({readRun()});

    const QModelIndex top = model->index(0, 0);
    const qreal small = widgets::smallSystemFont(QApplication::font()).pointSizeF();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        QModelIndex found;
        // The space after the path matters: without it "warned" would also match
        // "warned-then-failed (Copy)", and as the loop doesn't stop at a match, a later row could
        // replace the right one.
        for (int i = 0; i < model->rowCount(top); ++i)
            if (model->index(i, 0, top).data().toString().startsWith(QString::fromUtf8(c.path) + u' '))
                found = model->index(i, 0, top);
        ASSERT_TRUE(found.isValid());
        const QStringList lines = found.data().toString().split(u'\n');
        EXPECT_EQ(lines.first(), QString::fromUtf8(c.firstLine));
        EXPECT_EQ(lines.size() - 1, c.eventLines);
        // The role must agree with the number of line breaks in the text, since the row's height
        // grows by the same count.
        EXPECT_EQ(found.data(logs::LogTreeModel::EventLinesRole).toInt(), c.eventLines);
        const logs::LogTreeItem& item = *rowOf(found);
        EXPECT_EQ(item.bgOvalColor(), c.oval);
        EXPECT_TRUE(item.bgRectColor().isNone());
        // The name takes 17 and each event line the small font's size plus 3. At 9 points, two
        // lines give 2 * 12 + 17 = 41.
        EXPECT_DOUBLE_EQ(item.rowHeight(), c.eventLines ? (small + 3.0) * c.eventLines + 17.0 : 17.0);
        EXPECT_FALSE(found.data(Qt::ForegroundRole).isValid());
        EXPECT_FALSE(found.data(Qt::DecorationRole).value<QIcon>().isNull());
        if (c.eventLines) {
            const QList<logs::Event*> events = item.events();
            for (int i = 0; i < c.eventLines; ++i)
                EXPECT_EQ(lines[i + 1], events[i]->summaryString());
        }
    }
}

// The order in which roots are added gives them their numbers: Documents answers to action 100 and
// Backup to 99. Action 98 would be a third root, which this script lacks, so the row falls back to
// "Location 3".
TEST_F(LogTreeRowTexts, ACopiedItemNamesTheRootItCameFromAsThePreviewsMenuNamesIt) {
    const QString documents = dir.makeFolder(QStringLiteral("home/Documents"));
    const QString backup = dir.makeFolder(QStringLiteral("disk/Backup"));
    for (const QString& path : {documents, backup}) {
        model::Root* root = addRoot(path);
        root->setValue(u"path", path);
    }
    saveWriter();
    const struct {
        const char* path;
        quint8 action;
        const char* copyText;
    } cases[] = {
        {"from-documents", kCopyFromFirstRoot, "Copy from \"Documents\""},
        {"from-backup", kCopyFromFirstRoot - 1, "Copy from \"Backup\""},
        // A root the script no longer has keeps its number.
        {"from-a-third", kCopyFromFirstRoot - 2, "Copy from Location 3"},
    };
    for (const auto& c : cases)
        run->beginLogEntry(QString::fromUtf8(c.path), c.action);
    endRun();
    showTops({readRun()});

    // The preview's menu of an item on both roots, over the application's record of the script.
    ipc::PreviewChildSummary onBoth;
    // The item exists on both roots, so the menu can offer a copy from either.
    onBoth.existence = {true, true};
    const logs::PreviewMenu menu =
        logs::previewActionMenu(onBoth, reading()->parentScript(), false, false);
    const QModelIndex top = model->index(0, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const QString expected = QString::fromUtf8(c.path) + QStringLiteral(" (") +
                                 QString::fromUtf8(c.copyText) + u')';
        EXPECT_TRUE(rowNames(top).contains(expected)) << rowNames(top).join(u'|').toStdString();
        // The menu offers the roots the script has, under the same names.
        const logs::PreviewMenuEntry* entry = menu.entryWithTag(c.action);
        // For 98 the menu has no entry, so the pointer is null and both sides are empty strings;
        // for 100 and 99 the titles must match the rows' wording.
        EXPECT_EQ(entry ? entry->title : QString(),
                  c.action >= kCopyFromFirstRoot - 1 ? QString::fromUtf8(c.copyText) : QString());
    }
}

// The members hold 2, 1, 0 and 1, 0, 2, which add up to 3, 1, 2. A single member without a usable
// count spoils the whole sum: the batch shows nothing or dashes, not the other member's numbers.
TEST_F(LogTreeRowTexts, ABatchsCountsAreItsMembersSummedEmptyWhileOneRunsAndDashedWhenOneHasNone) {
    struct Case {
        const char* what;
        int secondResult;
        bool secondCountsValid;
        const char* counts;
    };
    const Case cases[] = {
        {"both counted", 0, true, " 3  1  2"},
        {"one still running", 3, false, ""},
        {"one never counted nor read", 0, false, " -  -  - "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // newRun() replaces the current run, so each one is kept under its own name for the batch.
        engine::RunLogWriting* first = run = newRun();
        first->setEventCounts(2, 1, 0);
        first->setValue(u"numEventsAreValid", true);
        first->setResult(0);
        engine::RunLogWriting* second = run = newRun();
        second->setEventCounts(1, 0, 2);
        second->setValue(u"numEventsAreValid", c.secondCountsValid);
        second->setResult(c.secondResult);
        auto* batch = insert("BatchRunLog");
        batch->setToMany(u"scriptRuns", {first, second});
        // The batch itself has ended in each case, so the empty counts come from its running
        // member alone.
        batch->setValue(u"result", 0);
        saveWriter();
        reader = openContext(readerModel);
        // Batches of earlier cases stay in the store, so the fetch goes by uuid and must find
        // exactly one.
        auto found = reader->fetch(QStringLiteral("BatchRunLog"),
                                   store::Predicate::equals(QStringLiteral("uuid"),
                                                            batch->value(u"uuid")));
        ASSERT_TRUE(found.ok() && found->size() == 1);
        showTops({dynamic_cast<logs::BatchRunLogReading*>(found->first())}, false);
        EXPECT_EQ(model->index(0, 1).data().toString(), QString::fromUtf8(c.counts));
    }
}

// Entries a and c count as successes, b as a warning and the damage as an error, giving 2, 1 and 1
// although the stored counts are all 0.
TEST_F(LogTreeRowTexts, ARunReadWithoutCorrectingItsCountsShowsItsSetsSizesWithoutGatheringThem) {
    run->beginLogEntry(QStringLiteral("a"), kCopy);
    run->beginLogEntry(QStringLiteral("b"), kCopy);
    run->eventWithEventCode(event::kCouldntCopyAttributes);
    run->beginLogEntry(QStringLiteral("c"), kCopy);
    run->endRun();
    // Set after the run's end, so that these zeros, marked invalid, are what gets saved.
    run->setEventCounts(0, 0, 0);
    run->setValue(u"numEventsAreValid", false);
    run->setResult(0);
    saveWriter();
    {
        // A byte of a next entry: the log reads as damaged, which adds an error and leaves the
        // stored counts uncorrected.
        QFile log(logPath());
        ASSERT_TRUE(log.open(QIODevice::Append));
        // The file closes at the end of this block, so the byte is written out before the log is
        // read.
        ASSERT_EQ(log.write("\x01", 1), 1);
    }
    logs::RunLogReading* log = reading();
    showTops({log}, false);
    readToEnd(log);

    EXPECT_EQ(model->index(0, 1).data().toString(), QStringLiteral(" 2  1  1"));
    // Still false after reading, so the numbers above can't be stored counts that reading has
    // corrected.
    EXPECT_FALSE(log->numEventsAreValid());
}
