/*
 * Drives the inspector against a live preview and its engine: the tests inspect rows, make choices
 * in the pop-up or the outline, and compare what is shown with what the engine itself reports.
 * Answers arrive later through the event loop, so a test counts answersTaken, waits for
 * choiceTaken or polls a table before it reads values. The inspector and the outline work on the
 * same rows and the same preview mode, so a choice made in one has to show in the other. The later
 * tests replace the file manager or stop the engine, to see what the inspector does without their
 * answers.
 */
#include "PreviewModeFixture.h"

#include "app/roots/RootLabelLooks.h"
#include "app/roots/RootLabels.h"
#include "core/codes/Formatting.h"
#include "core/volumes/MountedVolumes.h"
#include "logs/inspector/InspectorController.h"
#include "logs/inspector/InspectorSubItem.h"
#include "logs/inspector/InspectorTablesDataSource.h"
#include "logs/tree/LogTreeItem.h"
#include "support/EventLoopGaps.h"
#include "support/StoppedProcess.h"
#include "support/TestEnvironment.h"
#include "support/VolumeFixtures.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::test;
namespace tag = logs::previewMenuTag;

namespace {

// The preview of "Photos" with the inspector beside the log. "both.txt" lies on both roots.
class InspectorPreview : public PreviewModeFixture {
protected:
    void addFiles() override {
        dir.writeFile(QStringLiteral("A/both.txt"), "same");
        dir.writeFile(QStringLiteral("B/both.txt"), "other");
    }
    // The order matters: the base prepares the preview mode, the inspector is attached to it, and
    // then the preview is shown and unfolded, so that its rows exist when a test asks for them by
    // name.
    void SetUp() override {
        PreviewModeFixture::SetUp();
        inspector = std::make_unique<logs::InspectorController>([](const QString&) { return 0; });
        inspector->setPreviewMode(mode.get());
        inspector->widget()->resize(320, 520);
        top = showPreview();
        expand(top);
    }
    void TearDown() override {
        // Goes before the base is torn down, because it was given a plain pointer to the mode that
        // the fixture owns.
        inspector.reset();
        PreviewModeFixture::TearDown();
    }

    // The name has to be that of a row directly under the preview's root, since the pointer found
    // is dereferenced at once.
    logs::LogTreeItem& rowOf(const QString& name) { return *model->rowAt(rowNamed(top, name)); }
    // Inspects the row and waits for the engine's answer for each root holding it.
    void inspectAndWait(logs::LogTreeItem& row) {
        // Read before the item is inspected, so that a quick answer is counted too.
        const std::uint64_t before = inspector->answersTaken();
        inspector->inspectPreviewItem(row, false);
        // One flag per root: notes.txt lies on both, so two answers are awaited, and only-a.txt on
        // one, so a single answer is.
        const QList<bool> existence = row.previewSummary().existence;
        const auto holding = std::count(existence.begin(), existence.end(), true);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return inspector->answersTaken() == before + std::uint64_t(holding); }, kWaitMs));
    }
    QAction* entryWithTag(int wanted) const {
        // Separators and entries with an object name are passed over, and an entry without data
        // would read as tag 0. The result is null if the menu has no such choice, which some tests
        // accept in place of a disabled entry.
        for (QAction* entry : inspector->actionMenu().actions())
            if (!entry->isSeparator() && entry->objectName().isEmpty() &&
                entry->data().toInt() == wanted)
                return entry;
        return nullptr;
    }
    // Found by its text, as it stands for a state and not for a choice with a tag. Null if the
    // menu doesn't hold it.
    QAction* multipleValuesEntry() const {
        for (QAction* entry : inspector->actionMenu().actions())
            if (entry->text() == QStringLiteral("Multiple Values")) return entry;
        return nullptr;
    }
    // Asks the engine and not the row, so that a test sees whether a choice has really arrived
    // there.
    qint32 engineAction(logs::LogTreeItem& row) {
        return itemAnswer("action", {QVariant::fromValue<qulonglong>(row.remoteItem().handle)})
            .toInt();
    }
    // The root the engine copies the item from, counted from 0.
    int engineRoot(logs::LogTreeItem& row) {
        return itemAnswer("masterCopyIdx",
                          {QVariant::fromValue<qulonglong>(row.remoteItem().handle)})
            .toInt();
    }
    void screenshot(const QString& name) {
        const QString folder = qEnvironmentVariable("VORN_BUILD_DIR") + QStringLiteral("/screenshots");
        ASSERT_TRUE(QDir().mkpath(folder));
        QWidget& widget = *inspector->widget();
        widget.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
        // Leaves the widget time to paint what changed before it is grabbed.
        QTest::qWait(50);
        EXPECT_TRUE(widget.grab().save(folder + QLatin1Char('/') + name));
    }

    std::unique_ptr<logs::InspectorController> inspector;
    // Not a persistent index: it holds as long as the model keeps the preview's row where it was.
    QModelIndex top;
};

// A file manager on the private session bus that keeps the items it is asked to show.
class StandInFileManager : public QDBusVirtualObject {
public:
    // Uses a named connection of its own, so that the calls come over the bus as from another
    // program.
    explicit StandInFileManager(const QString& address)
        : bus_(QDBusConnection::connectToBus(address, QStringLiteral("file-manager"))) {
        // The object is registered before the name is claimed, so that a caller who sees the name
        // finds something to answer it. If the object is refused, the name is not claimed and
        // serving stays false.
        serving = bus_.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), this) &&
                  bus_.registerService(QStringLiteral("org.freedesktop.FileManager1"));
    }
    ~StandInFileManager() override {
        // The name goes first, so that new calls are not sent to an object about to go. Afterwards
        // the bus has no file manager from this test.
        bus_.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        bus_.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
        QDBusConnection::disconnectFromBus(QStringLiteral("file-manager"));
    }
    QString introspect(const QString&) const override { return {}; }
    // Keeps the addresses of a ShowItems call and answers other messages without keeping them. The
    // empty reply frees a caller that waits for one, and returning true tells Qt that the message
    // was dealt with; false would make it report an error to the caller.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() == QStringLiteral("ShowItems") && !message.arguments().isEmpty())
            shown << message.arguments().first().toStringList();
        connection.send(message.createReply());
        return true;
    }

    bool serving = false;
    // One entry per ShowItems call, holding the addresses of that call.
    QList<QStringList> shown;

private:
    QDBusConnection bus_;
};

} // namespace

TEST_F(InspectorPreview, AnItemShowsOnePanelPerRootFilledByTheEngine) {
    const QStringList labels = app::uniqueLabelsForPreviewItem(photos, false);
    // The labels are read by root number below, so there must be one for both roots.
    ASSERT_EQ(labels.size(), 2);

    logs::LogTreeItem& notes = rowOf(QStringLiteral("notes.txt"));
    inspectAndWait(notes);
    ASSERT_EQ(inspector->subItems().size(), 2u);
    EXPECT_EQ(inspector->secondHeaderText(), QStringLiteral("notes.txt"));
    EXPECT_FALSE(inspector->showsStatistics());
    // notes.txt has 5 bytes on A and 11 on B, so panels filled with each other's answer would be
    // noticed.
    const struct {
        int root;
        qint64 size;
    } roots[] = {{0, 5}, {1, 11}};
    for (const auto& r : roots) {
        const logs::InspectorSubItem& panel = *inspector->subItems().at(std::size_t(r.root));
        EXPECT_EQ(panel.itemType(), logs::InspectorSubItem::Attributes) << r.root;
        EXPECT_EQ(panel.caption(), labels.at(r.root));
        EXPECT_EQ(panel.valueText(QStringLiteral("Kind")), QStringLiteral("File"));
        EXPECT_EQ(panel.valueText(QStringLiteral("Size")), humanizedSize(r.size));
        EXPECT_EQ(panel.valueText(QStringLiteral("Type")), QStringLiteral("None"));
        EXPECT_FALSE(panel.valueText(QStringLiteral("Modified")).isEmpty());
    }
    // The pop-up stands at the item's choice, built from its row.
    EXPECT_TRUE(inspector->actionPopUpShown());
    // The expected tag is worked out from the row, so the check holds whichever choice the engine
    // made for the item.
    EXPECT_EQ(inspector->selectedActionTag(),
              tag::ofChoice(notes.previewSummary().action, notes.previewSummary().masterCopyIdx));

    // Selecting it again keeps the panels as they are.
    const logs::InspectorSubItem* first = inspector->subItems().at(0);
    inspector->inspectPreviewItem(notes, false);
    // Compares addresses and not contents: the same object means that the panel was kept and not
    // built again.
    EXPECT_EQ(inspector->subItems().at(0).data(), first);

    // An item on the first root only: an empty panel for the second, which can't be copied from.
    inspectAndWait(rowOf(QStringLiteral("only-a.txt")));
    ASSERT_EQ(inspector->subItems().size(), 2u);
    EXPECT_EQ(inspector->subItems().at(0)->itemType(), logs::InspectorSubItem::Attributes);
    EXPECT_EQ(inspector->subItems().at(1)->itemType(), logs::InspectorSubItem::NoItem);
    EXPECT_EQ(inspector->subItems().at(1)->caption(), labels.at(1));
    QAction* fromB = entryWithTag(tag::forCopyFrom(1));
    // A missing entry and a disabled one both pass, since B can't be chosen either way.
    EXPECT_TRUE(!fromB || !fromB->isEnabled());

    screenshot(QStringLiteral("inspector-item.png"));
}

TEST_F(InspectorPreview, AFolderOnTheStartupVolumeIsSummedOnEachRoot) {
    if (volumes::mountPathForPath(dir.path()) != QLatin1String("/"))
        GTEST_SKIP() << "the test folder is not on the startup volume";
    inspectAndWait(rowOf(QStringLiteral("Album")));
    ASSERT_EQ(inspector->subItems().size(), 2u);
    // A's album holds a file of one byte, B's nothing: 8 for the folder, plus what it holds.
    const qint64 sizes[] = {8 + 1, 8};
    for (std::size_t root = 0; root < 2; ++root) {
        const logs::InspectorSubItem& panel = *inspector->subItems().at(root);
        EXPECT_EQ(panel.valueText(QStringLiteral("Kind")), QStringLiteral("Directory"));
        // The sum comes later than the engine's answer, and the panel says so in the meantime. The
        // reference to the panel stays good during the wait because nothing else is inspected.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return panel.valueText(QStringLiteral("Size")) != QStringLiteral("Calculating..."); },
            kWaitMs));
        EXPECT_EQ(panel.valueText(QStringLiteral("Size")), humanizedSize(sizes[root])) << root;
    }
}

TEST_F(InspectorPreview, AChoiceInThePopUpGoesToTheItemInspected) {
    logs::LogTreeItem& notes = rowOf(QStringLiteral("notes.txt"));
    inspectAndWait(notes);
    // Picks a choice that differs from the present one, so that there is a change to see: kNothing
    // if the item is to be deleted, else kDelete.
    const int wanted = engineAction(notes) == tag::kDelete ? tag::kNothing : tag::kDelete;
    QAction* entry = entryWithTag(wanted);
    ASSERT_NE(entry, nullptr);
    // Set up before the entry is triggered, so that the signal can't slip by unseen.
    QSignalSpy taken(mode.get(), &logs::PreviewMode::choiceTaken);
    entry->trigger();
    ASSERT_TRUE(taken.wait(kWaitMs));
    EXPECT_EQ(engineAction(notes), wanted);
    EXPECT_EQ(inspector->selectedActionTag(), wanted);

    // A choice made in the outline's own pop-up shows in the inspector's.
    const int other = wanted == tag::kDelete ? tag::kNothing : tag::kDelete;
    ASSERT_TRUE(chooseAndWait(rowNamed(top, QStringLiteral("notes.txt")), other));
    EXPECT_EQ(inspector->selectedActionTag(), other);
    // The entry is looked up again, as the menu may have been built anew for the new choice.
    EXPECT_TRUE(entryWithTag(other)->isChecked());
}

TEST_F(InspectorPreview, ThePreviewRootShowsItsCountsAndTheChangePerVolume) {
    logs::LogTreeItem& root = *model->rowAt(top);
    // True is passed for the preview's root row, which brings the statistics; the item rows pass
    // false.
    inspector->inspectPreviewItem(root, true);
    EXPECT_TRUE(inspector->showsStatistics());
    EXPECT_TRUE(inspector->headerText().startsWith(QStringLiteral("Preview\nOverall statistics")));
    EXPECT_FALSE(inspector->actionPopUpShown());
    QStandardItemModel& actions = inspector->tables().actionsTable();
    // The rows are there from the start, with empty counts that the engine's answers fill in.
    ASSERT_EQ(actions.rowCount(), logs::InspectorTablesDataSource::kActionCount);
    // Counts and volumes may arrive at different times, so both are waited for.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (int i = 0; i < actions.rowCount(); ++i)
                if (actions.item(i, 1)->text().isEmpty()) return false;
            return inspector->tables().volumesTable().rowCount() > 0;
        },
        kWaitMs));
    // The row number is also the action number, so the engine can be asked for the count of the
    // same action.
    for (int action = 0; action < actions.rowCount(); ++action)
        EXPECT_EQ(actions.item(action, 1)->text().toUInt(),
                  countForAction(root.remoteItem().handle, action))
            << action;
    // Both roots lie on one volume: one row with the sum of their changes.
    const QList<logs::InspectorVolumeRow>& volumes = inspector->tables().volumeRows();
    ASSERT_EQ(volumes.size(), 1);
    EXPECT_EQ(volumes.first().sizeDelta,
              sizeDelta(root.remoteItem().handle, 0) + sizeDelta(root.remoteItem().handle, 1));
    EXPECT_EQ(inspector->tables().volumesTable().item(0, 1)->text(),
              humanizedSize(volumes.first().sizeDelta));
    screenshot(QStringLiteral("inspector-statistics.png"));
}

TEST_F(InspectorPreview, AChoiceForSeveralItemsSendsTheChosenRootAndActionForEach) {
    logs::LogTreeItem& album = rowOf(QStringLiteral("Album"));
    logs::LogTreeItem& notes = rowOf(QStringLiteral("notes.txt"));
    logs::LogTreeItem& both = rowOf(QStringLiteral("both.txt"));
    logs::LogTreeItem& onlyA = rowOf(QStringLiteral("only-a.txt"));

    // A root that one of the items lacks can't be chosen to copy from.
    inspector->inspectMultipleItems({&notes, &onlyA});
    EXPECT_EQ(inspector->secondHeaderText(), QStringLiteral("Multiple items selected"));
    QAction* lacking = entryWithTag(tag::forCopyFrom(1));
    EXPECT_TRUE(!lacking || !lacking->isEnabled());

    // These three lie on both roots, so copying from B is open to them together.
    inspector->inspectMultipleItems({&album, &notes, &both});
    // The outline's own pop-up was last built for a row that offers no copy from B.
    ASSERT_NE(column->popUp(rowNamed(top, QStringLiteral("only-a.txt")).siblingAtColumn(1),
                            view.mapToGlobal(QPoint())),
              nullptr);
    // Building that menu was the point; it is hidden at once so that it doesn't take the input.
    column->popUpMenu().hide();

    QAction* fromB = entryWithTag(tag::forCopyFrom(1));
    ASSERT_NE(fromB, nullptr);
    ASSERT_TRUE(fromB->isEnabled());
    // An item that already stands at copying from B has nothing to change and is not expected to
    // signal. If one of the three did, two signals would be awaited.
    qsizetype changing = 0;
    for (logs::LogTreeItem* row : {&album, &notes, &both})
        if (tag::ofChoice(row->previewSummary().action, row->previewSummary().masterCopyIdx) !=
            tag::forCopyFrom(1))
            ++changing;
    // With nothing to change, the wait below would succeed at once and prove nothing.
    ASSERT_GT(changing, 0);
    QSignalSpy taken(mode.get(), &logs::PreviewMode::choiceTaken);
    fromB->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return taken.size() == changing; }, kWaitMs));
    // Items that needed no change are checked too: they must still be copied from B.
    for (logs::LogTreeItem* row : {&album, &notes, &both}) {
        EXPECT_EQ(engineAction(*row), tag::kCopy);
        EXPECT_EQ(engineRoot(*row), 1);
    }
}

TEST_F(InspectorPreview, MultipleValuesIsAStateNotAChoice) {
    logs::LogTreeItem& notes = rowOf(QStringLiteral("notes.txt"));
    logs::LogTreeItem& onlyA = rowOf(QStringLiteral("only-a.txt"));
    // Two items at different choices.
    ASSERT_TRUE(chooseAndWait(rowNamed(top, QStringLiteral("notes.txt")), tag::kDelete));
    ASSERT_TRUE(chooseAndWait(rowNamed(top, QStringLiteral("only-a.txt")), tag::kNothing));
    const qint32 notesBefore = engineAction(notes), onlyABefore = engineAction(onlyA);
    // The premise of the test: with equal choices there would be no multiple values to show.
    ASSERT_NE(notesBefore, onlyABefore);

    inspector->inspectMultipleItems({&notes, &onlyA});
    QAction* several = multipleValuesEntry();
    ASSERT_NE(several, nullptr);
    EXPECT_TRUE(several->isChecked());
    EXPECT_TRUE(inspector->multipleValuesShown());
    QSignalSpy taken(mode.get(), &logs::PreviewMode::choiceTaken);
    several->trigger();
    // Nothing is expected to happen, so there is no signal to wait for; a short fixed time gives a
    // wrong choice the chance to arrive.
    QTest::qWait(200);
    EXPECT_EQ(taken.size(), 0);
    EXPECT_EQ(engineAction(notes), notesBefore);
    EXPECT_EQ(engineAction(onlyA), onlyABefore);
    // Triggering the entry must not take its check mark away. It is looked up again in case the
    // menu was rebuilt.
    EXPECT_TRUE(multipleValuesEntry()->isChecked());
}

TEST_F(InspectorPreview, SeveralItemsPopUpTakesTheRootLabelsOnceTheyAreSeen) {
    logs::LogTreeItem& notes = rowOf(QStringLiteral("notes.txt"));
    logs::LogTreeItem& onlyA = rowOf(QStringLiteral("only-a.txt"));
    ASSERT_TRUE(chooseAndWait(rowNamed(top, QStringLiteral("notes.txt")), tag::kDelete));
    ASSERT_TRUE(chooseAndWait(rowNamed(top, QStringLiteral("only-a.txt")), tag::kNothing));
    inspector->inspectMultipleItems({&notes, &onlyA});
    QAction* fromA = entryWithTag(tag::forCopyFrom(0));
    ASSERT_NE(fromA, nullptr);
    // Remembered as the text the entry must come back to.
    const QString labelled = fromA->text();
    // As if built before the roots' volumes were looked at.
    fromA->setText(QStringLiteral("Copy from an unlooked root"));

    // Sends the shared object's signal by hand, which tests the refresh without waiting for a look
    // at the volumes.
    emit app::RootLabelLooks::shared().labelsSeen();
    // The refresh may replace the menu's entries, so the old pointer is not used again.
    fromA = entryWithTag(tag::forCopyFrom(0));
    ASSERT_NE(fromA, nullptr);
    EXPECT_EQ(fromA->text(), labelled);
    // Still the same rows, with the same state.
    EXPECT_EQ(inspector->secondHeaderText(), QStringLiteral("Multiple items selected"));
    EXPECT_TRUE(inspector->multipleValuesShown());
    // The refresh must not open a choice that one of the items lacks: only-a.txt still isn't on B.
    QAction* lacking = entryWithTag(tag::forCopyFrom(1));
    EXPECT_TRUE(!lacking || !lacking->isEnabled());
}

TEST_F(InspectorPreview, ThePopUpOpensAtTheItemsChoiceAndNoKeyMovesItWhileClosed) {
    const QModelIndex notesRow = rowNamed(top, QStringLiteral("notes.txt"));
    logs::LogTreeItem& notes = rowOf(QStringLiteral("notes.txt"));
    // Copied from the second root: an entry with choices above and below it.
    ASSERT_TRUE(chooseAndWait(notesRow, tag::forCopyFrom(1)));
    inspectAndWait(notes);
    auto* button = inspector->widget()->findChild<QToolButton*>(QStringLiteral("itemAction"));
    ASSERT_NE(button, nullptr);
    // Focus and key presses need a window that is on screen.
    inspector->widget()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(inspector->widget()));
    QSignalSpy taken(mode.get(), &logs::PreviewMode::choiceTaken);

    // The closed button gets the keys that would step or jump through a list of choices; none may
    // open the menu, and the later checks show that none changed the choice.
    button->setFocus();
    for (Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_End, Qt::Key_D})
        QTest::keyClick(button, key);
    EXPECT_FALSE(inspector->actionMenu().isVisible());

    // Opened with Space, the menu stands at the choice and Up moves to the entry above it.
    int opened = -1, afterUp = -1;
    // The key press that opens the menu returns once the menu is closed. The timer is therefore
    // set beforehand and fires while the menu is open: it notes the active entry, moves up, notes
    // it again and leaves with Escape, which chooses nothing.
    QTimer::singleShot(0, [&] {
        QMenu& menu = inspector->actionMenu();
        if (menu.activeAction()) opened = menu.activeAction()->data().toInt();
        QTest::keyClick(&menu, Qt::Key_Up);
        if (menu.activeAction()) afterUp = menu.activeAction()->data().toInt();
        QTest::keyClick(&menu, Qt::Key_Escape);
    });
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(opened, tag::forCopyFrom(1));
    EXPECT_EQ(afterUp, tag::forCopyFrom(0));
    // Time for a choice sent by mistake to arrive before the signals are counted.
    QTest::qWait(100);
    EXPECT_EQ(taken.size(), 0);
    EXPECT_EQ(engineAction(notes), tag::kCopy);
    EXPECT_EQ(engineRoot(notes), 1);
    EXPECT_EQ(inspector->selectedActionTag(), tag::forCopyFrom(1));
}

TEST_F(InspectorPreview, ThePreviewsCountsFollowAChoiceMadeInTheOutline) {
    logs::LogTreeItem& root = *model->rowAt(top);
    inspector->inspectPreviewItem(root, true);
    QStandardItemModel& actions = inspector->tables().actionsTable();
    const auto shown = [&](int action) { return actions.item(action, 1)->text(); };
    // Asks the engine anew at each call, so a comparison made while waiting uses the present
    // count.
    const auto engineCount = [&](int action) {
        return QString::number(countForAction(root.remoteItem().handle, action));
    };
    // Starts from a state where inspector and engine agree, so that a later difference comes from
    // the choice alone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(tag::kDelete) == engineCount(tag::kDelete); },
                                kWaitMs));
    const QString deletesBefore = shown(tag::kDelete);

    ASSERT_TRUE(chooseAndWait(rowNamed(top, QStringLiteral("notes.txt")), tag::kDelete));
    // If the engine's count had stayed the same, the old table would pass the wait below without
    // being refreshed.
    ASSERT_NE(engineCount(tag::kDelete), deletesBefore);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // The whole table is compared, because an item that becomes a deletion also leaves the
            // count of its former action.
            for (int action = 0; action < actions.rowCount(); ++action)
                if (shown(action) != engineCount(action)) return false;
            return true;
        },
        kWaitMs))
        << shown(tag::kDelete).toStdString();
    EXPECT_TRUE(inspector->showsStatistics());
}

TEST_F(InspectorPreview, RevealAsksTheFileManagerAndElseOpensTheFolder) {
    logs::LogTreeItem& notes = rowOf(QStringLiteral("notes.txt"));
    inspectAndWait(notes);
    const QString onB = QDir(dir.filePath(QStringLiteral("B"))).filePath(QStringLiteral("notes.txt"));
    {
        StandInFileManager fileManager(TestEnvironment::sessionBusAddress());
        ASSERT_TRUE(fileManager.serving);
        // Panel 1 belongs to the second root, so the copy on B is the one to be shown.
        inspector->revealSubItem(inspector->subItems().at(1));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !fileManager.shown.isEmpty(); }, kWaitMs));
        EXPECT_EQ(fileManager.shown.first(),
                  QStringList{QUrl::fromLocalFile(onB).toString(QUrl::FullyEncoded)});
    }
    // No file manager: the folder opens.
    test::ToolStandIns tools;
    tools.record(dir, QStringLiteral("xdg-open"));
    inspector->revealSubItem(inspector->subItems().at(1));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !tools.recordedCalls(dir, QStringLiteral("xdg-open")).isEmpty(); }, kWaitMs));
    // Without a file manager the folder holding the item is opened, B itself and not notes.txt.
    EXPECT_EQ(tools.recordedCalls(dir, QStringLiteral("xdg-open")).first(),
              QStringList{QUrl::fromLocalFile(dir.filePath(QStringLiteral("B")))
                              .toString(QUrl::FullyEncoded)});
}

TEST_F(InspectorPreview, AStoppedEngineNeitherHoldsTheWindowNorChangesThePanels) {
    logs::LogTreeItem& notes = rowOf(QStringLiteral("notes.txt"));
    inspectAndWait(notes);
    const QString sizeOnA = inspector->subItems().at(0)->valueText(QStringLiteral("Size"));
    ASSERT_FALSE(sizeOnA.isEmpty());

    // A stopped process still exists but doesn't answer, so calls to it run into their timeout
    // instead of failing at once.
    ASSERT_TRUE(test::stopProcess(enginePid()));
    stopped = true;
    test::EventLoopGaps gaps;
    // The same item again, then another, the root's tables and a reveal: all asked, none waited on.
    inspector->inspectPreviewItem(notes, false);
    // Read without a wait: the values from the earlier answer must still stand while the new
    // question is open.
    EXPECT_EQ(inspector->subItems().at(0)->valueText(QStringLiteral("Size")), sizeOnA);
    inspector->inspectPreviewItem(rowOf(QStringLiteral("both.txt")), false);
    inspector->revealSubItem(inspector->subItems().at(0));
    // Half a second longer than a call may take, so that the open calls have timed out before the
    // panels are read.
    QTest::qWait(app::RemoteItemCalls::kCallTimeoutMs + 500);
    // The two panels stand for the two roots and are there even though the engine has said nothing
    // about this item.
    EXPECT_EQ(inspector->subItems().size(), 2u);
    EXPECT_EQ(inspector->secondHeaderText(), QStringLiteral("both.txt"));
    EXPECT_EQ(inspector->subItems().at(0)->valueText(QStringLiteral("Size")), QString())
        << "no answer is no news";
    // The statistics are asked for as well, and again waited on until their calls have timed out.
    inspector->inspectPreviewItem(*model->rowAt(top), true);
    QTest::qWait(app::RemoteItemCalls::kCallTimeoutMs + 500);
    gaps.stop();
    // A call that waited for the engine on the window's thread would show up here as a long gap
    // between turns of the event loop.
    EXPECT_LT(gaps.longestMs(), 500);
    // Without an answer there must be no row at all, as a row with a made-up change would mislead.
    EXPECT_TRUE(inspector->tables().volumeRows().isEmpty());
}
