/*
 * Drives the inspector inside a log window: the tests write runs, show their script, select rows
 * in the outline and read back the header, the event panels and the help buttons. The fixture puts
 * the real inspector pane into the window, and its helpers load a run whole before the tests
 * search the model for an item's row. Tests that log entries step by step end the run, set its
 * result and save the writer before the script is shown. Help clicks are caught by a handler for
 * file addresses that lasts as long as its object. The last test inspects a row with a controller
 * of its own instead of the window's.
 */
#include "FakeEngine.h"
#include "LogWindowFixture.h"

#include "app/base/RunQueueStatus.h"
#include "app/window/MainWindow.h"
#include "core/archive/ErrorArchive.h"
#include "core/codes/EventCodes.h"
#include "core/codes/HelpAnchors.h"
#include "core/util/Paths.h"
#include "logs/inspector/AttributedLinesView.h"
#include "logs/inspector/InspectorController.h"
#include "logs/inspector/InspectorSubItem.h"
#include "logs/reader/LogItem.h"
#include "logs/tree/LogTreeItem.h"
#include "support/Screenshots.h"
#include "widgets/CenteredTextField.h"
#include "widgets/OverlayScrollView.h"

#include <QDesktopServices>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::test;

namespace {

// Action number given to the item entries written here; the entry for the run itself passes 0
// instead.
constexpr quint8 kCopy = 3;

// Stands in for the desktop where local files are opened: keeps the addresses it was asked for.
class FileOpenings : public QObject {
    Q_OBJECT
public:
    // Qt calls the handler by its name, so open has to stay a slot. The handler counts for the
    // whole process: a second object alive at the same time would take the place of the first.
    FileOpenings() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    // Ends the takeover, so that file addresses opened after this object's scope go to the desktop
    // again.
    ~FileOpenings() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    // In the order asked for. A test that clicks several buttons clears the list before each
    // click.
    QList<QUrl> opened;
public slots:
    // Opens nothing itself; a test that wants the page reads the file at the kept address.
    void open(const QUrl& url) { opened << url; }
};

// The log window with the real inspector beside it.
class InspectorLog : public LogWindowFixture {
protected:
    // Sets the inspector's factory alone and leaves the other panes as they were passed in.
    void addPanes(app::PaneFactories& panes) override {
        panes.inspector = &logs::makeInspectorPane;
    }
    // A cast to a reference throws if the window holds another kind of pane, so a wrong set-up
    // fails here and not later on a null pointer.
    logs::InspectorController& inspector() {
        return dynamic_cast<logs::InspectorController&>(window().inspectorPane());
    }
    // Reads the run of the top row whole and unfolds it.
    void readWhole(int topRow) {
        auto* run = rows().rowAt(rows().index(topRow, 0))->runLog();
        // The result is dropped: the call comes before the wait so that the run's items are asked
        // for, and loadComplete tells when they are there.
        run->rootLogItem();
        // A timeout after one minute leaves this helper but not the test that called it; the
        // callers therefore assert that the row they search for was found.
        ASSERT_TRUE(QTest::qWaitFor([&] { return run->loadComplete(); }, 60'000));
        // Comes after the load, because the view unfolds the rows the model has at that moment.
        outline().expandRecursively(rows().index(topRow, 0));
    }
    void selectIndex(const QModelIndex& index) {
        // Takes an index in column 0 and selects the row's first two columns. The old selection is
        // replaced in the same step, so the inspector goes from one row to the next without a
        // cleared selection between.
        outline().selectionModel()->select(QItemSelection(index, index.siblingAtColumn(1)),
                                           QItemSelectionModel::ClearAndSelect);
    }
    QStringList captions() {
        QStringList texts;
        // Gives texts such as "Event 1 (type 1)" in the panels' order, so that one list comparison
        // checks number, order, caption and type.
        for (const auto& panel : inspector().subItems())
            texts << QStringLiteral("%1 (type %2)").arg(panel->caption()).arg(panel->itemType());
        return texts;
    }
};

} // namespace

TEST_F(InspectorLog, AnEmptyLogAndInspectorSayItLargeInTheirFamilyLikeAPlaceholder) {
    showScript(firstScript());
    delegate->showScriptsPane();
    window().inspectorPanel().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    // The premise of the test: the message is expected because nothing is selected.
    ASSERT_TRUE(inspector().showsNothingSelected());
    // The log hands out its scroll view by a method; the inspector's is looked up among the
    // children of its widget.
    auto* inspectorScroll = inspector().widget()->findChild<widgets::OverlayScrollView*>();
    ASSERT_NE(inspectorScroll, nullptr);
    for (widgets::OverlayScrollView* view : {&log().scrollView(), inspectorScroll}) {
        widgets::CenteredTextField* message = view->messageView();
        // The message is the scroll view's own widget, so it stands in place of the content and
        // not on top of it.
        ASSERT_EQ(view->widget(), message);
        // One loop serves both views, so either of the two texts is accepted.
        EXPECT_TRUE(message->text() == QStringLiteral("No run logs available") ||
                    message->text() == QStringLiteral("No item selected"))
            << message->text().toStdString();
        EXPECT_EQ(message->font().family(), view->font().family());
        EXPECT_EQ(message->font().pointSizeF(), 24.0);
        // A palette role and not a fixed colour, so the text follows a change of palette.
        EXPECT_EQ(message->foregroundRole(), QPalette::PlaceholderText);
    }
    const QString folder = qEnvironmentVariable("VORN_BUILD_DIR") + QStringLiteral("/screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(window().grab().save(folder + QStringLiteral("/log-and-inspector-empty.png")));
}

TEST_F(InspectorLog, ARunShowsHowItWentWithItsTimes) {
    model::Script& photos = firstScript();
    // Lends its process id to the run in progress written last, and so has to live until the
    // checks on that run are done.
    FakeEngine engine;
    // Written oldest first; the log shows them newest first.
    writeRun(photos, day(1), model::kRunResultCompleted);
    // A completed run with one warning event, against two in the next: the pair separates the
    // singular "Warning" from the plural "Warnings".
    writeRun(photos, day(2), model::kRunResultCompleted,
             {{QStringLiteral("a"), kCopy, {event::kCouldntCopyAttributes}}});
    writeRun(photos, day(3), model::kRunResultCompleted,
             {{QStringLiteral("a"), kCopy, {event::kCouldntCopyAttributes}},
              {QStringLiteral("b"), kCopy, {event::kCouldntCopyAttributes}}});
    writeRun(photos, day(4), model::kRunResultCanceled);
    writeRun(photos, day(5), model::kRunResultFailed);
    writeRun(photos, day(6), model::kRunResultCrashed);
    writeRun(photos, day(7), model::kRunResultCompleted,
             {{QStringLiteral("a"), kCopy, {event::kCopyFailed, event::kDiskFull}}});
    writeRun(photos, day(8), model::kRunResultInProgress, {}, engine.pid());
    showScript(photos);
    // Day n stands in row 8 - n: the run of day 8 is row 0 and that of day 1 is row 7. The row
    // numbers below rely on it.
    ASSERT_EQ(rows().rowCount(), 8);

    // The result and the events decide the line together: a run that completed still reads "
    // Errors occurred" for its two error events, while a failed or crashed run without events
    // reads " Error occurred". The space in front belongs to the expected text.
    const struct {
        const char* what;
        int row;
        QString status;
    } cases[] = {
        {"in progress, not previewed", 0, " Running"},
        {"completed with two error events", 1, " Errors occurred"},
        {"crashed without error events", 2, " Error occurred"},
        {"failed without error events", 3, " Error occurred"},
        {"canceled", 4, " Canceled"},
        {"two warnings", 5, " Warnings occurred"},
        {"one warning", 6, " Warning occurred"},
        {"a plain success", 7, " Success"},
    };
    for (const auto& c : cases) {
        selectIndex(rows().index(c.row, 0));
        const QStringList lines = inspector().headerText().split(u'\n');
        EXPECT_EQ(lines.value(0), c.status) << c.what;
        EXPECT_TRUE(lines.value(1).startsWith(QStringLiteral("Started: "))) << c.what;
        // Events inside a run don't give the run panels; those come when an item or a run's own
        // event is selected.
        EXPECT_TRUE(inspector().subItems().empty()) << c.what;
        EXPECT_FALSE(inspector().actionPopUpShown()) << c.what;
    }

    // A finished run tells its end and how long it took; one under way how long it has taken.
    selectIndex(rows().index(7, 0));
    // The newline in the searched text makes sure that the label begins a line of its own.
    EXPECT_TRUE(inspector().headerText().contains(QStringLiteral("\nEnded: ")));
    EXPECT_TRUE(inspector().headerText().contains(QStringLiteral("\nElapsed Time: ")));
    selectIndex(rows().index(0, 0));
    EXPECT_FALSE(inspector().headerText().contains(QStringLiteral("Ended")));
    EXPECT_TRUE(inspector().headerText().contains(QStringLiteral("\nElapsed Time: ")));
    EXPECT_TRUE(inspector().headerText().contains(QStringLiteral(" hrs ")))
        << "started months ago: " << inspector().headerText().toStdString();

    // Nothing selected: nothing inspected.
    outline().selectionModel()->clearSelection();
    EXPECT_EQ(inspector().headerText(), QString());
    EXPECT_TRUE(inspector().showsNothingSelected());
}

TEST_F(InspectorLog, ALoggedItemShowsOnePanelPerEventAndARunLevelEventItsOwn) {
    model::Script& photos = firstScript();
    // Written as in progress so that entries can still be added; the result is set after endRun.
    engine::RunLogWriting* run = writeRun(photos, day(1), model::kRunResultInProgress);
    const QDateTime when(QDate(2026, 2, 1), QTime(8, 0));
    // The events that follow belong to this item until the next beginLogEntry.
    run->beginLogEntry(QStringLiteral("Album/beach.jpg"), kCopy, {{"DetailsReason", 3}});
    run->eventWithEventCode(event::kItemVanished, std::nullopt,
                            {{"Paths", QStringList{"/A/Album/beach.jpg", "/B/Album/beach.jpg"}},
                             {"ModDates", QVariantList{when, when}}});
    run->eventWithEventCode(event::kCouldntCopyAttributes);
    // An entry without a name holds what concerns the run and not an item, so its event is
    // expected directly under the run.
    run->beginLogEntry(std::nullopt, 0);
    run->eventWithEventCode(event::kCouldntSaveCatalog, std::nullopt, {{"Root", 1}});
    run->endRun();
    run->setResult(model::kRunResultCompleted);
    saveWriter();
    showScript(photos);
    readWhole(0);

    const QModelIndex top = rows().index(0, 0);
    QModelIndex item, runEvent;
    // A std::function, so that the lambda can call itself. It walks the whole tree below the run,
    // as the item lies deeper, inside its folder.
    std::function<void(const QModelIndex&)> find = [&](const QModelIndex& parent) {
        for (int i = 0; i < rows().rowCount(parent); ++i) {
            const QModelIndex index = rows().index(i, 0, parent);
            const logs::LogTreeItem* row = rows().rowAt(index);
            if (row->logItem() && row->logItem()->name() == QStringLiteral("beach.jpg"))
                item = index;
            // The item's events are rows as well; comparing the parent with the run leaves them
            // out.
            if (row->event() && parent == top) runEvent = index;
            find(index);
        }
    };
    find(top);
    // An invalid index would select nothing, and the checks below would then speak of the wrong
    // state.
    ASSERT_TRUE(item.isValid());
    ASSERT_TRUE(runEvent.isValid());

    selectIndex(item);
    const QStringList lines = inspector().headerText().split(u'\n');
    EXPECT_EQ(lines.value(0), QStringLiteral("beach.jpg"));
    // The item has two events, but the vanished item is an error and the attributes are a warning,
    // so one error is counted.
    EXPECT_EQ(lines.value(1), QStringLiteral(" 1 error occurred"));
    EXPECT_TRUE(lines.value(2).startsWith(QStringLiteral("Reason: ")))
        << lines.join('|').toStdString();
    // The lines are painted: a screen reader hears them through the view's accessible name.
    auto* painted = inspector().widget()->findChild<logs::AttributedLinesView*>();
    ASSERT_NE(painted, nullptr);
    EXPECT_EQ(painted->accessibleName(), inspector().headerText());
    // The first event was logged with details and the second without, which is what sets type 1
    // apart from type 2 here.
    EXPECT_EQ(captions(), (QStringList{"Event 1 (type 1)", "Event 2 (type 2)"}));
    const logs::InspectorSubItem& vanished = *inspector().subItems().at(0);
    EXPECT_EQ(vanished.summaryText(), QStringLiteral("Error:\nItem vanished"));
    EXPECT_EQ(vanished.detailRows().size(), 4) << "two paths with their dates";
    EXPECT_EQ(vanished.detailRows().value(0).value, QStringLiteral("/A/Album/beach.jpg"));
    // Just the end of the path is compared, because the folder of the book depends on the
    // installation.
    EXPECT_TRUE(vanished.helpUrl().path().endsWith(QStringLiteral("/help/itemvanished.html")));
    {
        // Lives in a block of its own, so that file addresses are caught for this one click.
        FileOpenings desktop;
        auto* help = vanished.findChild<QToolButton*>(QStringLiteral("helpButton"));
        ASSERT_NE(help, nullptr);
        QTest::mouseClick(help, Qt::LeftButton);
        EXPECT_EQ(desktop.opened, QList<QUrl>{vanished.helpUrl()});
    }
    EXPECT_EQ(inspector().subItems().at(1)->summaryText(),
              QStringLiteral("Warning:\nCouldn't copy attributes"));
    EXPECT_TRUE(inspector().subItems().at(1)->helpUrl().isEmpty());
    EXPECT_TRUE(inspector().headerShown());

    // A panel collapses to its caption and opens again.
    logs::InspectorSubItem& panel = *inspector().subItems().at(0);
    // Measured before collapsing, so that opening again can be held to the very same height.
    const int open = panel.sizeHint().height();
    panel.setCollapsed(true);
    EXPECT_LT(panel.sizeHint().height(), open);
    panel.setCollapsed(false);
    EXPECT_EQ(panel.sizeHint().height(), open);

    // The run's own event takes the header's place.
    selectIndex(runEvent);
    EXPECT_FALSE(inspector().headerShown());
    EXPECT_EQ(captions(), QStringList{"Event 1 (type 1)"});
    // The event was logged with root 1; roots count from 0 in the details and from 1 on screen,
    // hence "2".
    EXPECT_EQ(inspector().subItems().at(0)->detailRows().value(0).value, QStringLiteral("2"));
    EXPECT_EQ(inspector().subItems().at(0)->summaryText(),
              QStringLiteral("Warning:\nCouldn't save catalog"));

    // Back to the run: the header is back and the panels are gone.
    selectIndex(top);
    EXPECT_TRUE(inspector().headerShown());
    EXPECT_TRUE(inspector().subItems().empty());
}

TEST_F(InspectorLog, EveryEventsHelpButtonOpensItsPageOfTheInstalledBook) {
    // One event of each code that names a help anchor, its own or its error's.
    const Error fileNotFound(errorDomain::osStatus, -43,
                             QStringLiteral("5E0C7B21-9A4D-4C36-B8F2-71D3A6E09C58"));
    QList<std::uint16_t> codes;
    // The counter is wider than the codes: a 16-bit one would wrap from 0xFFFF to 0 and the loop
    // would not end. eventInfo gives null for numbers that are no event, and those are passed
    // over.
    for (std::uint32_t code = 0; code <= 0xFFFF; ++code)
        if (const EventInfo* info = eventInfo(code);
            info && (info->helpAnchor || info->anchorFromError))
            codes << std::uint16_t(code);
    model::Script& photos = firstScript();
    engine::RunLogWriting* run = writeRun(photos, day(1), model::kRunResultInProgress);
    run->beginLogEntry(QStringLiteral("Album/beach.jpg"), kCopy);
    // Kept in step with codes: entry i is the anchor expected for code i and for panel i.
    QList<QString> anchors;
    for (const std::uint16_t code : codes) {
        // Details make the panel with the table and the help button; the writer archives the
        // error into them as a run does.
        if (eventInfo(code)->anchorFromError) {
            // The anchor depends on the error here, so the expected one is looked up with the same
            // error, archived under "Error".
            run->eventWithEventCode(code, fileNotFound);
            anchors << helpAnchorForEvent(
                           code, {{QStringLiteral("Error"), archive::archiveError(fileNotFound)}})
                           .value_or(QString());
        } else {
            // Root 0 matters just by being there: it gives the event details, and with them a
            // panel that has a help button.
            run->eventWithEventCode(code, std::nullopt, {{"Root", 0}});
            anchors << helpAnchorForEvent(code, {}).value_or(QString());
        }
    }
    run->endRun();
    run->setResult(model::kRunResultCompleted);
    saveWriter();
    showScript(photos);
    delegate->showScriptsPane();
    window().inspectorPanel().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    readWhole(0);
    QModelIndex item;
    std::function<void(const QModelIndex&)> find = [&](const QModelIndex& parent) {
        for (int i = 0; i < rows().rowCount(parent); ++i) {
            const QModelIndex index = rows().index(i, 0, parent);
            if (const logs::LogItem* logItem = rows().rowAt(index)->logItem();
                logItem && logItem->name() == QStringLiteral("beach.jpg"))
                item = index;
            find(index);
        }
    };
    find(rows().index(0, 0));
    ASSERT_TRUE(item.isValid());
    selectIndex(item);
    // The loop below uses one index for panels, codes and anchors, so their numbers must agree
    // before it starts.
    ASSERT_EQ(inspector().subItems().size(), codes.size());

    FileOpenings desktop;
    for (qsizetype i = 0; i < codes.size(); ++i) {
        const logs::InspectorSubItem& panel = *inspector().subItems().at(i);
        // Names the event in the message of a failed check, which would otherwise not tell the
        // turn of the loop.
        SCOPED_TRACE(descriptionForCode(codes.at(i)).toStdString());
        EXPECT_FALSE(anchors.at(i).isEmpty());
        auto* help = panel.findChild<QToolButton*>(QStringLiteral("helpButton"));
        ASSERT_NE(help, nullptr);
        // Emptied before the click, so that a size of 1 stands for this button's page and not for
        // an earlier one.
        desktop.opened.clear();
        QTest::mouseClick(help, Qt::LeftButton);
        ASSERT_EQ(desktop.opened.size(), 1) << "a page that isn't installed is not opened";
        QFile page(desktop.opened.first().toLocalFile());
        ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << page.fileName().toStdString();
        // The page is the anchor's, in the book the programs were installed with.
        EXPECT_EQ(QFileInfo(page).dir().canonicalPath(),
                  QDir(paths::resourcesFolder() + QStringLiteral("/help")).canonicalPath());
        // The heading's id ties the page to the anchor; that a file exists would not show that it
        // is the right one.
        EXPECT_TRUE(
            page.readAll().contains(QStringLiteral("<h1 id=\"%1\">").arg(anchors.at(i)).toUtf8()));
    }
    // A screenshot of the panels with their help buttons.
    const QString folder = qEnvironmentVariable("VORN_BUILD_DIR") + QStringLiteral("/screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Gives the event loop a moment to lay out and paint the panels before they are grabbed.
    QTest::qWait(50);
    EXPECT_TRUE(
        inspector().widget()->grab().save(folder + QStringLiteral("/inspector-event-help.png")));
}

TEST_F(InspectorLog, AHeaderLineTooWideForThePanelWrapsAndIsShownWhole) {
    model::Script& photos = firstScript();
    engine::RunLogWriting* run = writeRun(photos, day(1), model::kRunResultInProgress);
    // "Configured to remove extra files from destination": wider than the panel.
    run->beginLogEntry(QStringLiteral("Album/beach.jpg"), kCopy, {{"DetailsReason", 7}});
    run->eventWithEventCode(event::kCouldntCopyAttributes);
    run->endRun();
    run->setResult(model::kRunResultCompleted);
    saveWriter();
    showScript(photos);
    delegate->showScriptsPane();
    window().inspectorPanel().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    readWhole(0);
    QModelIndex item;
    std::function<void(const QModelIndex&)> find = [&](const QModelIndex& parent) {
        for (int i = 0; i < rows().rowCount(parent); ++i) {
            const QModelIndex index = rows().index(i, 0, parent);
            if (const logs::LogItem* logItem = rows().rowAt(index)->logItem();
                logItem && logItem->name() == QStringLiteral("beach.jpg"))
                item = index;
            find(index);
        }
    };
    find(rows().index(0, 0));
    ASSERT_TRUE(item.isValid());

    // The item comes first, with a reason that has to wrap; the run's lines need not wrap but must
    // fit as well.
    for (const QModelIndex& shown : {item, rows().index(0, 0)}) {
        selectIndex(shown);
        // Lets pending layout events run before the width and height are read.
        QTest::qWait(50);
        auto* painted = inspector().widget()->findChild<logs::AttributedLinesView*>();
        ASSERT_NE(painted, nullptr);
        // The height each line needs at the panel's width, wrapped at its words.
        const QFontMetrics metrics(painted->font());
        int needed = 0;
        bool wraps = false;
        for (const QString& line : painted->plainText().split(u'\n')) {
            // The rectangle is far higher than a line can need, so that the width alone decides
            // where the text wraps.
            const QRect wrapped = metrics.boundingRect(QRect(0, 0, painted->width(), 100000),
                                                       Qt::TextWordWrap, line);
            // With a font 17 pixels high, a line that fits needs 17 + 2 = 19 pixels and one
            // wrapped in two about 34 + 2 = 36. The maximum counts an empty line, which has no
            // bounding height, as a full one.
            needed += std::max(wrapped.height(), metrics.height()) + 2;
            wraps = wraps || metrics.horizontalAdvance(line) > painted->width();
        }
        // Makes sure the case is a real one: if the reason fitted on one line, the height would
        // prove nothing about wrapping.
        if (shown == item) {
            EXPECT_TRUE(wraps) << "the reason is wider than the panel";
        }
        EXPECT_GE(painted->height(), needed) << painted->plainText().toStdString();
    }
    // The loop ended with the run selected, so the item is selected again for the picture.
    selectIndex(item);
    EXPECT_TRUE(saveLightAndDarkScreenshots(window(), QStringLiteral("inspector-long-reason")));
}

TEST_F(InspectorLog, ARunUnderWayWhoseScriptIsPreviewedSaysSo) {
    model::Script& photos = firstScript();
    FakeEngine engine;
    writeRun(photos, day(1), model::kRunResultInProgress, {}, engine.pid());
    showScript(photos);
    const logs::LogTreeItem& run = *rows().rowAt(rows().index(0, 0));
    const struct {
        const char* what;
        int status;
        QString line;
    } cases[] = {
        {"preview queued", app::kPreviewQueued, " Previewing"},
        {"preview being made", app::kPreviewing, " Previewing"},
        {"preview shown", app::kPreviewShown, " Previewing"},
        {"run queued", app::kRunQueued, " Running"},
        {"running", app::kRunning, " Running"},
    };
    for (const auto& c : cases) {
        QString asked;
        // The controller asks this function for the status of a script. It holds references to
        // asked and c, so the controller is made inside the loop and goes before them.
        logs::InspectorController inspector([&](const QString& uuid) {
            asked = uuid;
            return c.status;
        });
        inspector.inspectLog(run, {});
        EXPECT_EQ(inspector.headerText().section(u'\n', 0, 0), c.line) << c.what;
        // The status has to be asked for by the script's uuid; a right line for a wrong script
        // would not do.
        EXPECT_EQ(asked, photos.value(u"uuid").toString()) << c.what;
    }
}

#include "InspectorLogTest.moc"
