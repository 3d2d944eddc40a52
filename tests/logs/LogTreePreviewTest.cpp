/*
 * Runs a real engine on a preview and checks what the log's tree model shows of it while answers
 * are on their way, late or never to come. Expanding a row makes the model ask the engine for that
 * row's children, and the answer arrives through the event loop, so the tests wait for a condition
 * instead of reading straight away. Stopping the engine's process with a signal holds answers
 * back, and continuing it lets them through. The last test shows no such delays: it writes two
 * finished runs into the store, reads them back and pictures them above the preview.
 */
#include "LogTreeRowDelegate.h"
#include "PreviewRows.h"

#include "core/codes/EventCodes.h"
#include "core/ipc/PreviewItemProtocol.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"
#include "engine/runlog/RunLogWriting.h"
#include "logs/reader/RunLogReading.h"
#include "logs/tree/LogTreeModel.h"

#include "engine/scan/PreviewProgramFixture.h"
#include "support/EventLoopGaps.h"
#include "support/ProcessSignal.h"
#include "support/StoppedProcess.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>
#include <QVBoxLayout>

#include "core/util/NameBytes.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

using namespace vorn;

namespace {

// The real engine previewing a script over two folders, its tree shown by the log's model in a
// tree view through the application's remote calls.
class LogTreePreview : public test::PreviewProgramFixture {
protected:
    // The order matters: the roots must exist before a script can name them, and the preview must
    // be ready before its top item is handed to the model. makeRoots() is virtual and called from
    // here, not from a constructor, so a derived fixture's folders are the ones used.
    void SetUp() override {
        PreviewProgramFixture::SetUp();
        scriptOverFolders(makeRoots());
        ASSERT_TRUE(previewReady());
        calls =
            std::make_unique<app::RemoteItemCalls>(ipc::BusKind::Session, client->serviceName());
        model = std::make_unique<logs::LogTreeModel>(logs::LogTreeContext());
        model->setPreviewRoot(app::RemoteItem{calls.get(), top()});
        view.setModel(model.get());
        view.show();
    }
    // A stopped process runs no code, so the engine is continued before the base class takes
    // things down.
    void TearDown() override {
        if (stopped) test::signalProcess(enginePid(), SIGCONT);
        PreviewProgramFixture::TearDown();
    }
    // The script's two roots, with what they hold.
    virtual QStringList makeRoots() {
        const QString a = dir.makeFolder(QStringLiteral("A"));
        dir.makeFolder(QStringLiteral("A/Album"));
        dir.writeFile(QStringLiteral("A/Album/one.jpg"), "1");
        dir.writeFile(QStringLiteral("A/Album/two.jpg"), "2");
        dir.makeFolder(QStringLiteral("A/Later"));
        dir.writeFile(QStringLiteral("A/Later/three.jpg"), "3");
        dir.writeFile(QStringLiteral("A/notes.txt"), "notes");
        const QString b = dir.makeFolder(QStringLiteral("B"));
        // Folders on both sides: the rows below them are the engine's to list.
        dir.makeFolder(QStringLiteral("B/Album"));
        dir.makeFolder(QStringLiteral("B/Later"));
        return {a, b};
    }

    void expand(const QModelIndex& index) { test::expandPreviewRow(view, *model, index, kWaitMs); }
    QModelIndex rowNamed(const QModelIndex& parent, const QString& name) const {
        return test::previewRowNamed(*model, parent, name);
    }
    // Every row's path below the top, as far as rows have been made, in the view's order.
    QStringList shownPaths(const QModelIndex& parent = {}, const QString& prefix = {}) const {
        QStringList paths;
        // Asking rowCount() of a row whose children aren't built would send for them, so such a
        // row counts as empty here. That lets a test list the rows without changing what it is
        // checking.
        const int rows = parent.isValid() && !model->rowAt(parent)->childrenBuilt()
                             ? 0
                             : model->rowCount(parent);
        for (int i = 0; i < rows; ++i) {
            const QModelIndex child = model->index(i, 0, parent);
            // The top row adds nothing to the paths. Its child Album gives "Album" and hands down
            // "Album/", so the file below it is listed as "Album/one.jpg".
            const QString path = parent.isValid() ? prefix + child.data().toString() : QString();
            if (parent.isValid()) paths << path;
            paths += shownPaths(child, parent.isValid() ? path + u'/' : QString());
        }
        return paths;
    }

    // Members go in reverse order: the view before the model it shows, and the model before the
    // calls its root item points to.
    std::unique_ptr<app::RemoteItemCalls> calls;
    std::unique_ptr<logs::LogTreeModel> model;
    QTreeView view;
    // True while a signal holds the engine. A test clears it once the engine is continued or dead,
    // so TearDown() sends no signal to a process that has ended.
    bool stopped = false;
};

// A source whose one file's name is no UTF-8: its stray byte is shown escaped, as the log shows
// it, not as a box.
class OddNamePreview : public test::PreviewProgramFixture {};

TEST_F(OddNamePreview, ANameThatIsNoUtf8ShowsItsStrayByteEscapedAsTheLogDoes) {
    const QString a = dir.makeFolder(QStringLiteral("A"));
    // The byte 0xFF occurs nowhere in valid UTF-8. The escape ends at the dot, which is no hex
    // digit, so the name is eight bytes long.
    const QByteArray odd = "caf\xFF.txt";
    // The system call takes the name's bytes as they are, with no conversion from a QString on the
    // way.
    const int fd = ::open((a.toUtf8() + '/' + odd).constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    scriptOverFolders({a, dir.makeFolder(QStringLiteral("B"))});
    ASSERT_TRUE(previewReady());
    app::RemoteItemCalls calls(ipc::BusKind::Session, client->serviceName());
    logs::LogTreeModel model{logs::LogTreeContext()};
    model.setPreviewRoot(app::RemoteItem{&calls, top()});
    QTreeView view;
    view.setModel(&model);
    view.show();
    // From here on the name means this index and hides the fixture's top(), which is why the root
    // was set first.
    const QModelIndex top = model.index(0, 0);
    test::expandPreviewRow(view, model, top, kWaitMs);
    const QModelIndex row = test::previewRowNamed(model, top, nameBytesToText(odd));
    ASSERT_TRUE(row.isValid());
    const QString shown = row.data().toString().section(u'\n', 0, 0);
    // Only the beginning is compared, since the row's first line may go on after the name.
    EXPECT_TRUE(shown.startsWith(QStringLiteral("caf\\xFF.txt"))) << shown.toStdString();
    EXPECT_EQ(nameTextForDisplay(nameBytesToText(odd)), QStringLiteral("caf\\xFF.txt"));
}

TEST_F(LogTreePreview, ExpandedRowsGetTheirChildrenFromOneCallEachAndShowTheEnginesTree) {
    // The spy is in place before the first expansion, so the top's own request is among those
    // counted at the end.
    QSignalSpy asked(model.get(), &logs::LogTreeModel::previewChildrenRequested);
    const QModelIndex top = model->index(0, 0);
    EXPECT_EQ(top.data().toString(), QStringLiteral("Preview"));
    EXPECT_FALSE(model->rowAt(top)->hasMenu());
    expand(top);
    for (const QString& folder : {QStringLiteral("Album"), QStringLiteral("Later")}) {
        const QModelIndex row = rowNamed(top, folder);
        ASSERT_TRUE(row.isValid()) << folder.toStdString();
        EXPECT_TRUE(model->hasChildren(row));
        EXPECT_TRUE(model->rowAt(row)->hasMenu());
        expand(row);
    }
    // The lists are compared element by element, so the order of the rows must agree as well as
    // their paths.
    EXPECT_EQ(shownPaths(), paths());
    EXPECT_FALSE(model->hasChildren(rowNamed(top, QStringLiteral("notes.txt"))));

    // Reading every row and role asks the engine nothing more.
    const auto readAll = [&](const auto& self, const QModelIndex& parent) -> void {
        // Rows not yet built are passed over here too, or the walk itself would send the requests
        // it is meant to rule out.
        const int rows = parent.isValid() && !model->rowAt(parent)->childrenBuilt()
                             ? 0
                             : model->rowCount(parent);
        for (int i = 0; i < rows; ++i)
            for (int column = 0; column < model->columnCount(); ++column) {
                const QModelIndex index = model->index(i, column, parent);
                for (int role :
                     {int(Qt::DisplayRole), int(Qt::DecorationRole), int(Qt::ToolTipRole),
                      int(Qt::BackgroundRole), int(Qt::SizeHintRole), int(Qt::ForegroundRole)})
                    (void)index.data(role);
                // Children hang below the first column. Going down from every column would walk
                // the same subtree once per column.
                if (column == 0) self(self, index);
            }
    };
    readAll(readAll, {});
    // The event loop gets a while to run, so a request put off by the reads would still be
    // counted.
    QTest::qWait(100);
    EXPECT_EQ(asked.size(), 3); // the top and the two folders
}

TEST_F(LogTreePreview, TheItemsTheEnginesFilterHidesAreCountedInAFirstRow) {
    // Only items with nothing to do: every copy is hidden.
    ASSERT_TRUE(client->setFilterWithString(QString(), 0x0F).ok());
    // The engine is asked for the count directly, so the row's text is checked against the
    // engine's own number and not one written here.
    const uint hidden = answer<uint>(QStringLiteral("scriptNumPreviewItemsHidden"),
                                     {QVariant::fromValue<qulonglong>(top())});
    // More than one, as the text expected below is in the plural.
    ASSERT_GT(hidden, 1u);
    // The root is set again so that the rows are made anew under the filter just set.
    model->setPreviewRoot(app::RemoteItem{calls.get(), top()});
    const QModelIndex top = model->index(0, 0);
    expand(top);
    // The rows and the hidden count are two answers: the count's row comes first once it's in.
    const QString counted = QStringLiteral("(%1 items hidden by your filter)").arg(hidden);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return model->rowCount(top) > 0 && model->index(0, 0, top).data().toString() == counted;
        },
        kWaitMs));
    const QModelIndex first = model->index(0, 0, top);
    EXPECT_EQ(first.data().toString(), counted);
    EXPECT_FALSE(model->flags(first) & Qt::ItemIsSelectable);
    EXPECT_FALSE(model->hasChildren(first));
    EXPECT_FALSE(model->rowAt(first)->bgRectColor().isNone()); // tinted as the preview's rows
}

TEST_F(LogTreePreview, ARowAStoppedEngineLeavesUnansweredShowsLoadingAndFillsInWhenItAnswers) {
    const QModelIndex top = model->index(0, 0);
    expand(top);
    const QStringList before = shownPaths();
    ASSERT_FALSE(before.isEmpty());

    ASSERT_TRUE(test::stopProcess(enginePid()));
    stopped = true;
    // A blocking call would hold the event loop for a second or more.
    test::EventLoopGaps gaps;
    // The index is looked up while Album's name is still bare: once loading, the row reads "Album
    // (Loading...)" and a search for the plain name would miss it.
    const QModelIndex album = rowNamed(top, QStringLiteral("Album"));
    view.expand(album);
    // Asking for the count directly sends for the children now, whenever the view itself gets
    // round to it.
    model->rowCount(album);
    EXPECT_TRUE(model->rowAt(album)->isLoading());
    // Past the call's time the rows are still not known: the row goes on saying so.
    QTest::qWait(2 * app::RemoteItemCalls::kCallTimeoutMs + 500);
    EXPECT_TRUE(model->rowAt(album)->isLoading());
    EXPECT_EQ(album.data().toString(), QStringLiteral("Album (Loading...)"));
    EXPECT_EQ(model->rowCount(album), 0);
    view.resize(420, 200);
    view.header()->resizeSection(0, 300);
    const QString folder = qEnvironmentVariable("VORN_BUILD_DIR") + QStringLiteral("/screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(view.grab().save(folder + QStringLiteral("/log-tree-preview-loading.png")));

    // Nothing is expanded or asked again from here: the row has to fill in by itself once the
    // engine answers.
    ASSERT_TRUE(test::signalProcess(enginePid(), SIGCONT));
    stopped = false;
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !model->rowAt(album)->isLoading(); }, kWaitMs));
    // Measuring ends before the checks, so the longest gap covers the stop, the wait and the
    // recovery but not the reading of rows below.
    gaps.stop();
    EXPECT_LT(gaps.longestMs(), test::EventLoopGaps::kWaitedOnAPeerMs);
    EXPECT_EQ(album.data().toString(), QStringLiteral("Album"));
    const QStringList after = shownPaths();
    EXPECT_TRUE(after.contains(QStringLiteral("Album/one.jpg")) &&
                after.contains(QStringLiteral("Album/two.jpg")))
        << after.join(u' ').toStdString();
}

TEST_F(LogTreePreview, AKilledEngineLeavesTheRowsAsTheyWereAndEndsTheirLoading) {
    const QModelIndex top = model->index(0, 0);
    expand(top);
    // Only the top is expanded at this point, so the list holds Album and Later but nothing below
    // them. It is what must remain after the engine's death.
    const QStringList before = shownPaths();
    ASSERT_FALSE(before.isEmpty());

    // A row left unanswered by a stopped engine stops loading when the engine dies.
    ASSERT_TRUE(test::stopProcess(enginePid()));
    stopped = true;
    const QModelIndex album = rowNamed(top, QStringLiteral("Album"));
    view.expand(album);
    model->rowCount(album);
    // One call has run out by now and the row still says it is loading, so it is the engine's end
    // and not the timeout that stops it below.
    QTest::qWait(app::RemoteItemCalls::kCallTimeoutMs + 500);
    EXPECT_TRUE(model->rowAt(album)->isLoading());
    // The kill signal ends a stopped process as well, so the engine needn't be continued first.
    engine->kill();
    engine->waitForFinished(kWaitMs);
    stopped = false;
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !model->rowAt(album)->isLoading(); }, kWaitMs));
    EXPECT_EQ(shownPaths(), before);

    // Later was never asked for while the engine lived. Expanding it now must add no rows and take
    // none away.
    expand(rowNamed(top, QStringLiteral("Later")));
    QTest::qWait(200);
    EXPECT_EQ(shownPaths(), before);
    EXPECT_EQ(rowNamed(top, QStringLiteral("notes.txt")).data().toString(),
              QStringLiteral("notes.txt"));
}

// A folder of more children than one call answers: its rows come a page at a time.
class PagedPreview : public LogTreePreview {
protected:
    static constexpr int kPage = int(ipc::kPreviewChildrenPageRows);
    // Two full pages and a short one of 300: enough for a first page to stop at, one possibly
    // under way, and a last one that can't have come.
    static constexpr int kFiles = 2 * kPage + 300;

    QStringList makeRoots() override {
        const QString a = dir.makeFolder(QStringLiteral("A"));
        dir.makeFolder(QStringLiteral("A/Many"));
        for (int i = 0; i < kFiles; ++i)
            dir.writeFile(QStringLiteral("A/Many/file-%1").arg(i, 5, 10, QChar(u'0')), "x");
        const QString b = dir.makeFolder(QStringLiteral("B"));
        dir.makeFolder(QStringLiteral("B/Many"));
        return {a, b};
    }
};

TEST_F(PagedPreview, AFolderFillsInPageByPageAndAPageLeftUnansweredGoesOnFromTheRowsIn) {
    // A fatal tester ends the test at the first insertion that breaks the rules of Qt's models,
    // such as a row count that doesn't fit the rows announced.
    QAbstractItemModelTester tester(model.get(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QModelIndex top = model->index(0, 0);
    expand(top);
    const QModelIndex many = rowNamed(top, QStringLiteral("Many"));
    ASSERT_TRUE(many.isValid());
    QStringList expected;
    // The whole list is fetched in one answer while the engine still runs. It gives the order and
    // number of rows that the model's pages must add up to.
    for (const ipc::PreviewChildSummary& row : answer<QList<ipc::PreviewChildSummary>>(
             QStringLiteral("childrenSummaries"),
             {QVariant::fromValue<qulonglong>(model->rowAt(many)->remoteItem().handle)}))
        expected << row.displayName;
    ASSERT_EQ(expected.size(), kFiles);

    // The engine stops as soon as the first page is in: the next page, asked for meanwhile,
    // may still come; the last doesn't.
    QObject::connect(model.get(), &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex& parent, int, int) {
                         // The flag keeps this to the first page: later insertions find it set and
                         // leave the engine running.
                         if (parent == many && !stopped) stopped = test::stopProcess(enginePid());
                     });
    test::EventLoopGaps gaps;
    view.expand(many);
    model->rowCount(many);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stopped; }, kWaitMs));
    QTest::qWait(2 * app::RemoteItemCalls::kCallTimeoutMs + 500);
    // The rows in are shown, whole pages of them, and the folder says the rest are to come.
    const int in = model->rowCount(many);
    EXPECT_TRUE(in == kPage || in == 2 * kPage) << in;
    EXPECT_EQ(many.data().toString(), QStringLiteral("Many (Loading...)"));

    // The flag stays set on purpose of the handler above, which would otherwise stop the engine
    // again at the next page. TearDown() then sends a second SIGCONT, which does nothing to a
    // running process.
    ASSERT_TRUE(test::signalProcess(enginePid(), SIGCONT));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model->rowAt(many)->isLoading(); }, kWaitMs));
    gaps.stop();
    EXPECT_LT(gaps.longestMs(), 500);
    EXPECT_EQ(many.data().toString(), QStringLiteral("Many"));
    QStringList shown;
    // The summary's name is read instead of the row's text, as that is what the expected list was
    // made from.
    for (int i = 0; i < model->rowCount(many); ++i)
        shown << model->rowAt(model->index(i, 0, many))->previewSummary().displayName;
    // Each row once, in the engine's order: the rest came from the rows in on, not again.
    EXPECT_EQ(shown, expected);
}

TEST_F(PagedPreview, ARowSelectedBeforeTheFolderSLastPageStaysSelectedOnceAllAreIn) {
    const QModelIndex top = model->index(0, 0);
    expand(top);
    const QModelIndex many = rowNamed(top, QStringLiteral("Many"));
    ASSERT_TRUE(many.isValid());
    // The sixth row is selected as soon as the first page is in.
    int pagesAfter = 0;
    QObject::connect(model.get(), &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex& parent, int, int) {
                         if (parent != many) return;
                         // The first insertion finds nothing selected and makes the selection.
                         // Those after it only count, and a selection lost in between would be
                         // made again without counting that page.
                         if (view.selectionModel()->hasSelection()) ++pagesAfter;
                         else
                             view.selectionModel()->setCurrentIndex(
                                 model->index(5, 0, many),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                     });
    view.expand(many);
    model->rowCount(many);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->rowAt(many)->isLoading(); }, kWaitMs));
    ASSERT_EQ(model->rowCount(many), kFiles);
    // Without a page after the selection the test would prove nothing about keeping it.
    EXPECT_GT(pagesAfter, 0);
    // Every row read, as scrolling through would, and most of them given back to the folder.
    for (int i = 0; i < kFiles; ++i)
        (void)model->index(i, 0, many).data();
    // Work the reads have put off gets its turn before the selection is looked at.
    QTest::qWait(50);

    const QModelIndexList selected = view.selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    // Equal indexes need the same row, column and internal pointer or id, so the selection must
    // point at the row the model gives out now. Names are padded to five digits and so sort by
    // number, which makes row 5 "file-00005".
    EXPECT_EQ(selected.first(), model->index(5, 0, many));
    EXPECT_EQ(view.currentIndex(), model->index(5, 0, many));
    EXPECT_EQ(model->rowAt(selected.first())->previewSummary().displayName,
              QStringLiteral("file-00005"));
}

// Two runs of "Photos" written by the engine's writer into the store: a clean one, and a
// failed one with a run-level warning, an item with a success and a warning and one with an
// error.
void writeRuns(const QString& storePath) {
    // The store's RunLog objects are made as the engine's writing class here, which is what lets
    // the cast below succeed. The store must already hold a script, as the runs are hung on the
    // first one found.
    store::Model model = model::scriptsModelWithClasses();
    model.setClass<engine::RunLogWriting>(QStringLiteral("RunLog"));
    auto context =
        store::ObjectContext::create(
            store::ObjectStore::open(storePath, model, store::OpenMode::ReadWrite).value())
            .value();
    store::ManagedObject* script = context->fetch(QStringLiteral("RunScript"))->first();
    const auto newRun = [&](const QDateTime& start) {
        auto* log = dynamic_cast<engine::RunLogWriting*>(context->insert(QStringLiteral("RunLog")));
        log->setToOne(u"parentScript", script);
        EXPECT_TRUE(log->openLogFileAndWriteHeader());
        log->logDetailsDictionary(QVariantMap());
        log->setStartTime(start);
        return log;
    };
    constexpr quint8 kDelete = 2, kCopy = 3, kError = 5, kDirectory = 6;
    engine::RunLogWriting* clean = newRun(QDateTime(QDate(2026, 3, 14), QTime(9, 30)));
    // An entry's place in the tree comes from its path: beach.jpg goes below Holiday, whose
    // directory entry is begun first.
    clean->beginLogEntry(QStringLiteral("Holiday"), kDirectory);
    clean->beginLogEntry(QStringLiteral("Holiday/beach.jpg"), kCopy);
    clean->beginLogEntry(QStringLiteral("Holiday/sunset.jpg"), kCopy);
    clean->beginLogEntry(QStringLiteral("notes.txt"), kDelete);
    clean->endRun();
    clean->setResult(0);
    engine::RunLogWriting* troubled = newRun(QDateTime(QDate(2026, 3, 15), QTime(18, 5)));
    // Logged before any entry is begun, so it belongs to the run and not to a file.
    troubled->logGlobalEvent(event::kCouldntSaveCatalog);
    troubled->beginLogEntry(QStringLiteral("Taxes"), kDirectory);
    troubled->beginLogEntry(QStringLiteral("Taxes/2025.pdf"), kCopy);
    // Events go to the entry begun last: these two to 2025.pdf, the failed copy further down to
    // receipts.zip.
    troubled->eventWithEventCode(event::kCopy);
    troubled->eventWithEventCode(event::kCouldntCopyAttributes);
    troubled->beginLogEntry(QStringLiteral("Taxes/receipts.zip"), kError);
    troubled->eventWithEventCode(event::kCopyFailed);
    troubled->beginLogEntry(QStringLiteral("from-disk-b.txt"), 99);
    troubled->endRun();
    troubled->setResult(model::kRunResultFailed);
    // The reader opens the store anew from its path, so the runs must be saved before this context
    // goes.
    EXPECT_TRUE(context->save().ok());
}

QTreeView* treeFor(QAbstractItemModel* model, QWidget* parent) {
    auto* view = new QTreeView(parent);
    // The model comes first because the header has no sections to size without one. The first
    // column then takes the width left over by the second, which is held at 150 pixels; a
    // stretched last section would override that.
    view->setModel(model);
    view->setItemDelegate(new test::RowDelegate(view));
    view->setHeaderHidden(true);
    view->header()->setStretchLastSection(false);
    view->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    view->header()->resizeSection(1, 150);
    return view;
}

} // namespace

TEST_F(LogTreePreview, APictureShowsAFinishedRunARunWithWarningsAndErrorsAndAPreview) {
    writeRuns(storePath);
    store::Model readerModel = model::scriptsModelWithClasses();
    // The same entity is now read through the application's class, so fetched runs can be cast to
    // it and shown as top nodes.
    readerModel.setClass<logs::RunLogReading>(QStringLiteral("RunLog"));
    auto reader =
        store::ObjectContext::create(
            store::ObjectStore::open(storePath, readerModel, store::OpenMode::ReadWrite).value())
            .value();
    QList<logs::LogTreeNode*> runs;
    for (store::ManagedObject* object : reader->fetch(QStringLiteral("RunLog")).value()) {
        auto* run = dynamic_cast<logs::RunLogReading*>(object);
        // Not the record of the preview under way.
        if (run->value(u"startTime").toDateTime().date().month() != 3) continue;
        // Called for its effect alone: the result is dropped, and the log's loading is waited for
        // before the run is put in the tree.
        run->rootLogItem();
        ASSERT_TRUE(QTest::qWaitFor([&] { return run->loadComplete(); }, kWaitMs));
        runs.prepend(run); // the latest first
    }
    ASSERT_EQ(runs.size(), 2);
    logs::LogTreeModel runsModel{logs::LogTreeContext()};
    runsModel.setTopNodes(runs);

    // Declared after the runs' model, so the window and the views in it are gone before that model
    // is.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QTreeView* runsView = treeFor(&runsModel, &window);
    QTreeView* previewView = treeFor(model.get(), &window);
    // With no margins or spacing, stretches of 3 and 2 share the 560 pixels of height as about 336
    // for the runs and 224 for the preview.
    layout->addWidget(runsView, 3);
    layout->addWidget(previewView, 2);
    runsView->expandAll();
    const QModelIndex top = model->index(0, 0);
    // expand() works on the fixture's own view, but both views share the model, so it brings the
    // rows in from the engine. The view in the picture keeps its own expanded state and is opened
    // separately afterwards.
    expand(top);
    expand(rowNamed(top, QStringLiteral("Album")));
    previewView->expandAll();
    window.resize(640, 560);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(50);

    const QString folder = qEnvironmentVariable("VORN_BUILD_DIR") + QStringLiteral("/screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/log-tree.png");
    EXPECT_TRUE(window.grab().save(path)) << path.toStdString();
}
