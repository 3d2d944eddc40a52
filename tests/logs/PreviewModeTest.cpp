#include "PreviewModeFixture.h"

#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"
#include "logs/reader/RunLogReading.h"

#include <QDir>
#include <QHeaderView>
#include <QPainter>

#include "support/EventLoopGaps.h"
#include "support/StoppedProcess.h"

using namespace vorn;
using logs::previewMenuTag::forCopyFrom;

namespace {

using PreviewModeChoice = test::PreviewModeFixture;
using PreviewModeScripts = test::PreviewModeFixture;
using PreviewModeStoppedEngine = test::PreviewModeFixture;

} // namespace

TEST_F(PreviewModeChoice, CopyFromTheSecondRootReachesTheEngineRootFirstAndItsStatisticsCountIt) {
    const QModelIndex top = showPreview();
    expand(top);
    const QModelIndex notes = rowNamed(top, QStringLiteral("notes.txt"));
    ASSERT_TRUE(notes.isValid());
    const quint64 root = model->rowAt(top)->remoteItem().handle;
    const quint64 item = handleOf(notes);

    if (model->rowAt(notes)->previewSummary().action != logs::previewMenuTag::kNothing) {
        ASSERT_TRUE(chooseAndWait(notes, logs::previewMenuTag::kNothing));
    }
    const uint nothings = countForAction(root, 0), copies = countForAction(root, 3);
    const qint64 onA = sizeDelta(root, 0), onB = sizeDelta(root, 1);

    ASSERT_TRUE(chooseAndWait(notes, forCopyFrom(1)));
    EXPECT_EQ(itemAnswer("masterCopyIdx", {QVariant::fromValue<qulonglong>(item)}).toUInt(), 1u);
    EXPECT_EQ(itemAnswer("action", {QVariant::fromValue<qulonglong>(item)}).toInt(), 3);
    EXPECT_TRUE(itemAnswer("userDidSetAction", {QVariant::fromValue<qulonglong>(item)}).toBool());
    EXPECT_EQ(countForAction(root, 0), nothings - 1);
    EXPECT_EQ(countForAction(root, 3), copies + 1);
    // B's 11 bytes replace A's 5: counted from the root chosen, not from the one before.
    EXPECT_EQ(sizeDelta(root, 0), onA + 6);
    EXPECT_EQ(sizeDelta(root, 1), onB);

    // The row shows the choice, and its menu stands at it.
    const logs::PreviewMenu menu = mode->menuForRow(*model->rowAt(notes));
    EXPECT_EQ(menu.selectedTag, forCopyFrom(1));
    EXPECT_EQ(menu.entryWithTag(menu.selectedTag)->title, QStringLiteral("Copy from \"B\""));
}

TEST_F(PreviewModeChoice, AChangedFolderKeepsDirectoryOfferedAndTheCurrentChoiceSendsNothing) {
    const QModelIndex top = showPreview();
    expand(top);
    QModelIndex album = rowNamed(top, QStringLiteral("Album"));
    ASSERT_TRUE(album.isValid());
    const quint64 item = handleOf(album);
    ASSERT_EQ(model->rowAt(album)->previewSummary().action, logs::previewMenuTag::kDirectory);
    expand(album);
    ASSERT_GT(model->rowCount(album), 0);
    EXPECT_EQ(model->rowAt(album)->runScript(), photos);

    // The current choice goes nowhere: the engine still has its own reason.
    QSignalSpy taken(mode.get(), &logs::PreviewMode::choiceTaken);
    ASSERT_TRUE(choose(album, logs::previewMenuTag::kDirectory));
    QTest::qWait(200);
    EXPECT_EQ(taken.size(), 0);
    EXPECT_FALSE(itemAnswer("userDidSetAction", {QVariant::fromValue<qulonglong>(item)}).toBool());

    // Set to nothing, the folder folds and no longer unfolds, yet still offers Directory.
    ASSERT_TRUE(chooseAndWait(album, logs::previewMenuTag::kNothing));
    EXPECT_FALSE(view.isExpanded(album));
    EXPECT_FALSE(model->hasChildren(album));
    EXPECT_EQ(itemAnswer("action", {QVariant::fromValue<qulonglong>(item)}).toInt(), 0);
    ASSERT_NE(mode->menuForRow(*model->rowAt(album)).entryWithTag(logs::previewMenuTag::kDirectory),
              nullptr);
    ASSERT_TRUE(chooseAndWait(album, logs::previewMenuTag::kDirectory));
    EXPECT_EQ(itemAnswer("action", {QVariant::fromValue<qulonglong>(item)}).toInt(), 6);
    // A folder again: its rows are asked for anew.
    expand(album);
    EXPECT_EQ(model->rowCount(album), 1);

    // An entry the row doesn't offer, or a copy from a root without the item, goes nowhere.
    const QModelIndex onlyA = rowNamed(top, QStringLiteral("only-a.txt"));
    const qint32 planned = model->rowAt(onlyA)->previewSummary().action;
    mode->setObjectValue(logs::previewMenuTag::kExcluded, *model->rowAt(onlyA));
    mode->setObjectValue(forCopyFrom(1), *model->rowAt(onlyA));
    QTest::qWait(200);
    EXPECT_EQ(taken.size(), 2);
    EXPECT_EQ(itemAnswer("action", {QVariant::fromValue<qulonglong>(handleOf(onlyA))}).toInt(),
              planned);
}

TEST_F(PreviewModeScripts, EndingAnotherScriptsPreviewLeavesTheShownOneAndItsOwnEndRemovesIt) {
    store::ManagedObject* music = addRunScript(QStringLiteral("Music"));
    auto* musicScript = dynamic_cast<model::Script*>(music);
    showPreview();
    EXPECT_FALSE(logEmpty);
    EXPECT_TRUE(mode->inPreviewMode());
    // Shown with nothing selected before: the preview row is selected.
    EXPECT_TRUE(view.selectionModel()->isRowSelected(0, {}));

    // Another script's preview, in the background: enabled and ended without touching the row.
    mode->enablePreviewModeForScript(*musicScript, engineClient);
    EXPECT_TRUE(mode->isPreviewing(music->value(u"uuid").toString()));
    mode->disablePreviewModeForScript(*musicScript);
    EXPECT_FALSE(mode->isPreviewing(music->value(u"uuid").toString()));
    ASSERT_NE(model->previewRow(), nullptr);
    EXPECT_EQ(model->rowCount(), 1);

    // A second engine for the same preview is ignored: the first one still serves the row.
    mode->enablePreviewModeForScript(
        *photos, std::make_shared<ipc::EngineClient>(ipc::BusKind::Session,
                                                     QStringLiteral("org.vorn.engine.pid1")));
    mode->removePreviewItems();
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_TRUE(logEmpty);
    mode->insertPreviewItems();
    ASSERT_NE(model->previewRow(), nullptr);
    expand(model->index(0, 0));
    EXPECT_TRUE(rowNamed(model->index(0, 0), QStringLiteral("notes.txt")).isValid());

    const int handled = selectionHandled;
    mode->disablePreviewModeForScript(*photos);
    EXPECT_EQ(model->previewRow(), nullptr);
    EXPECT_FALSE(mode->inPreviewMode());
    EXPECT_GT(selectionHandled, handled);
}

namespace {

// The store as the application opens it, its runs read by run-log readers.
std::unique_ptr<store::ObjectContext> readerContext(const QString& storePath) {
    store::Model readerModel = model::scriptsModelWithClasses();
    readerModel.setClass<logs::RunLogReading>(QStringLiteral("RunLog"));
    return store::ObjectContext::create(
               store::ObjectStore::open(storePath, readerModel, store::OpenMode::ReadWrite).value())
        .value();
}

// The record of the preview under way, read as the log reads runs.
logs::RunLogReading* previewRecord(store::ObjectContext& reader) {
    const QList<store::ManagedObject*> runs = reader.fetch(QStringLiteral("RunLog")).value();
    EXPECT_EQ(runs.size(), 1);
    return runs.isEmpty() ? nullptr : dynamic_cast<logs::RunLogReading*>(runs.first());
}

} // namespace

TEST_F(PreviewModeScripts, ThePreviewRowGoesAboveTheRunsAndTheSelectionMovesWithThem) {
    const auto reader = readerContext(storePath);
    logs::RunLogReading* run = previewRecord(*reader);
    ASSERT_NE(run, nullptr);
    model->setTopNodes({run});
    view.selectionModel()->select(model->index(0, 0), QItemSelectionModel::ClearAndSelect |
                                                          QItemSelectionModel::Rows);

    showPreview();
    EXPECT_EQ(model->rowCount(), 2);
    EXPECT_FALSE(view.selectionModel()->isRowSelected(0, {}));
    EXPECT_TRUE(view.selectionModel()->isRowSelected(1, {}));

    mode->removePreviewItems();
    EXPECT_EQ(model->rowCount(), 1);
    EXPECT_FALSE(logEmpty);
    EXPECT_TRUE(view.selectionModel()->isRowSelected(0, {}));
    // Without a preview row, nothing more is removed.
    mode->removePreviewItems();
    EXPECT_EQ(model->rowCount(), 1);
}

TEST_F(PreviewModeScripts, TheRecordOfAPreviewsRunIsReadAgainOnceTheRunHasRun) {
    // Nothing walks the run's rows: no reader follows the run and reads its record at its end.
    tester.reset();
    const auto reader = readerContext(storePath);
    logs::RunLogReading* run = previewRecord(*reader);
    ASSERT_NE(run, nullptr);
    model->setTopNodes({run});
    showPreview();
    const QModelIndex runRow = model->index(1, 0);
    ASSERT_TRUE(runRow.data().toString().endsWith(QStringLiteral(" (Running...)")));

    ASSERT_TRUE(client->run().ok());
    ASSERT_EQ(waitForStatus(*client, {model::kRunStatusCompleted, model::kRunStatusFailed}),
              model::kRunStatusCompleted)
        << engineOutput().toStdString();
    // Read once, while the preview waited: still in progress until read again.
    EXPECT_EQ(run->result(), model::kRunResultInProgress);
    // The engine tells its end before it has saved the record: read until the save is there.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return model->rereadRun(run->uuid()) && run->result() == 0; }, kWaitMs));
    EXPECT_FALSE(runRow.data().toString().contains(QStringLiteral("Running")));
    EXPECT_FALSE(model->rereadRun(QStringLiteral("6D0E2C4E-1B3A-4F0C-9C55-2D4B1E7A9F10")));
}

TEST_F(PreviewModeStoppedEngine, MenusChoicesAndFilteringNeverWaitForAStoppedEngine) {
    const QModelIndex top = showPreview();
    expand(top);
    const QModelIndex notes = rowNamed(top, QStringLiteral("notes.txt"));
    const QModelIndex album = rowNamed(top, QStringLiteral("Album"));
    ASSERT_TRUE(notes.isValid() && album.isValid());
    const qint32 before = model->rowAt(notes)->previewSummary().action;

    ASSERT_TRUE(test::stopProcess(enginePid()));
    stopped = true;
    // A blocking call would hold the event loop for a second or more.
    test::EventLoopGaps gaps;
    for (const QModelIndex& row : {notes, album, notes}) {
        ASSERT_NE(column->popUp(row.siblingAtColumn(1), view.mapToGlobal(QPoint())), nullptr);
        QTest::qWait(50);
        column->popUpMenu().hide();
    }
    choose(notes, before == 0 ? logs::previewMenuTag::kDelete : logs::previewMenuTag::kNothing);
    view.expand(album);
    model->rowCount(album);
    mode->sendFilterToEngine();
    mode->removePreviewItems();
    mode->insertPreviewItems();
    QTest::qWait(2 * app::RemoteItemCalls::kCallTimeoutMs + 500);
    gaps.stop();
    EXPECT_LT(gaps.longestMs(), 500);
    // No answer is no news: the preview row is still there.
    EXPECT_NE(model->previewRow(), nullptr);
}

TEST_F(PreviewModeStoppedEngine, APreviewWhoseEngineDoesntNameItsTreeShowsLoadingUntilItDoes) {
    ASSERT_TRUE(test::stopProcess(enginePid()));
    stopped = true;
    test::EventLoopGaps gaps;
    current = photos;
    mode->enablePreviewModeForScript(*photos, engineClient);
    // Past the call's time the tree's top is still not known: the preview says it is loading.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->previewRow() != nullptr; },
                                2 * app::RemoteItemCalls::kCallTimeoutMs + 500));
    QTest::qWait(app::RemoteItemCalls::kCallTimeoutMs);
    const QModelIndex loading = model->index(0, 0);
    EXPECT_EQ(loading.data().toString(), QStringLiteral("Preview (Loading...)"));
    EXPECT_EQ(model->rowCount(loading), 0);
    EXPECT_FALSE(logEmpty);
    EXPECT_TRUE(view.selectionModel()->isRowSelected(0, {}));

    ASSERT_TRUE(test::signalProcess(enginePid(), SIGCONT));
    stopped = false;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return model->previewRow() && model->index(0, 0).data().toString() ==
                                              QStringLiteral("Preview");
        },
        kWaitMs));
    gaps.stop();
    EXPECT_LT(gaps.longestMs(), 500);
    const QModelIndex top = model->index(0, 0);
    EXPECT_EQ(model->rowCount(), 1);
    EXPECT_TRUE(view.selectionModel()->isRowSelected(0, {}));
    expand(top);
    EXPECT_TRUE(rowNamed(top, QStringLiteral("notes.txt")).isValid());
}

TEST_F(PreviewModeChoice, APictureShowsThePreviewWithTheActionsOfItsRowsAndAnItemsMenuOpen) {
    const QModelIndex top = showPreview();
    expand(top);
    expand(rowNamed(top, QStringLiteral("Album")));
    view.header()->resizeSection(0, 260);
    view.resize(520, 240);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QModelIndex notes = rowNamed(top, QStringLiteral("notes.txt"));
    const QRect cell = view.visualRect(notes.siblingAtColumn(1));
    QMenu* menu = column->popUp(notes.siblingAtColumn(1),
                                view.viewport()->mapToGlobal(cell.bottomLeft()));
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));

    // The menu is a window of its own: drawn over the view where it opened.
    const QPoint at = view.mapFromGlobal(menu->pos());
    QImage picture(QSize(view.width(), std::max(view.height(), at.y() + menu->height())),
                   QImage::Format_ARGB32);
    picture.fill(view.palette().color(QPalette::Window));
    QPainter painter(&picture);
    painter.drawPixmap(0, 0, view.grab());
    painter.drawPixmap(at, menu->grab());
    painter.end();
    menu->hide();

    const QString folder = qEnvironmentVariable("VORN_BUILD_DIR") + QStringLiteral("/screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/preview-action-menu.png");
    EXPECT_TRUE(picture.save(path)) << path.toStdString();
}
