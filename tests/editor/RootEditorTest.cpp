/*
 * Drives the sheet that edits a root with clicks, typed keys and drops, then checks what the model
 * and the store hold. open() saves the context, shows an editor on the well's root and links its
 * outcome to the well; the test works on the sheet, and close() presses OK or Cancel, which fills
 * `ended` and saves again. A test that wants the outcome reads first() after close(), as OK may
 * have put a new root object in the slot. Many scenarios end by counting roots without an owner,
 * since replaced and abandoned roots must go.
 */
#include "SettingsTestSupport.h"

#include "HeldPlaceLook.h"
#include "app/roots/PlaceLooks.h"
#include "app/roots/WorkspaceIcons.h"
#include "core/auth/Obfuscation.h"
#include "core/model/PathRoot.h"
#include "core/store/ObjectContext.h"
#include "editor/roots/DmgRootSettingsView.h"
#include "editor/roots/RootEditor.h"
#include "editor/roots/RootWell.h"
#include "support/LogCapture.h"
#include "ui_DmgRootSettings.h"
#include "ui_RootEditor.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <optional>

using namespace vorn;
using namespace vorn::test;

namespace {

// A script whose first root is edited, as its well would: the editor is opened on the saved
// root and its outcome handed to the well.
class RootEditor : public SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        // The second root is a neighbour that no test edits: a replacement in slot 0 must leave
        // two roots in the script.
        script = addRunScript(QStringLiteral("Edited"), {"Root", "PathRoot"});
        well = new editor::RootWell(&window());
        setRoot(rootOfOrder(*script, 0));
    }
    void TearDown() override {
        // The window is the well's parent. A child deleted first leaves its parent's list, so the
        // window won't delete it a second time.
        delete well;
        SettingsFixture::TearDown();
    }

    void setRoot(model::Root* root) {
        // The slot (script, relation, order 0) tells the well where a replacement root belongs.
        well->setRepresentedRoot(root, {script, editor::RootSlot::Kind::Roots, 0});
    }

    // Opens an editor on the well's root, saved first.
    editor::RootEditor& open(bool allowLists = true) {
        // Values that a test has just set on the root reach the store here. The check is an EXPECT
        // because ASSERT returns without a value, which a function that returns a reference can't
        // do.
        EXPECT_TRUE(context().save().ok());
        // Cleared so that close() can't mistake the outcome of an earlier editor for this one's.
        ended.reset();
        editor = new editor::RootEditor(*well->representedRoot(), allowLists, &window());
        QObject::connect(editor, &editor::RootEditor::endedWithNewRoot, well,
                         [this](model::Root* root) {
                             // Noted before the well acts on the outcome. The well is the
                             // connection's context object, so the link ends with the well.
                             ended = root;
                             well->rootEditorEnded(root);
                         });
        editor->beginEditPanel();
        EXPECT_TRUE(editor->isVisible());
        return *editor;
    }
    // Works on the editor of the latest open(). A failed ASSERT leaves this method but not the
    // test that called it.
    void close(bool ok) {
        QAbstractButton* button = editor->ui().buttons->button(ok ? QDialogButtonBox::Ok
                                                                  : QDialogButtonBox::Cancel);
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(ended.has_value());
        ASSERT_TRUE(context().save().ok());
    }

    QString folder(const QString& name) { return dir.makeFolder(QStringLiteral("tree/") + name); }


    model::Root* first() { return rootOfOrder(*script, 0); }

    model::RunScript* script = nullptr;
    editor::RootWell* well = nullptr;
    editor::RootEditor* editor = nullptr;
    // Empty until the editor ends, then null after Cancel or the root that was taken after OK. The
    // optional keeps "no signal yet" apart from "ended without a root".
    std::optional<model::Root*> ended;
};

// Sends the drag of a folder that offers the actions to the widget; whether the drop was taken.
bool dropFolder(QWidget& target, const QString& path, Qt::DropActions offered) {
    // The events hold a bare pointer to the data, so it has to outlive both of them.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    const QPoint point = target.rect().center();
    QDragEnterEvent enter(point, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &enter);
    // As in a real drag, a widget that refuses the enter gets no drop.
    if (!enter.isAccepted()) return false;
    QDropEvent drop(point, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &drop);
    // A drop accepted as a move counts as not taken: MoveAction tells the source of the drag that
    // it may remove its original folder.
    return drop.isAccepted() && drop.dropAction() != Qt::MoveAction;
}

} // namespace

TEST_F(RootEditor, ASingleFolderIsStoredAsTheChainOfItsPath) {
    const QString path = folder(QStringLiteral("Photos"));
    editor::RootEditor& sheet = open();
    EXPECT_EQ(sheet.currentMode(), editor::RootEditor::SingleFolder);
    EXPECT_EQ(sheet.shownBlocks(), QStringList{"folderSelect"});
    // Stands in for the folder dialog, so the click below gets its path at once instead of waiting
    // for a user.
    sheet.setFolderChooser([&] { return path; });
    QTest::mouseClick(sheet.ui().chooseButton, Qt::LeftButton);
    // The folder's own block joins the sheet once there is a folder to show.
    EXPECT_EQ(sheet.shownBlocks(), (QStringList{"folderSelect", "folderModeView"}));
    EXPECT_EQ(sheet.ui().folderText->text(), "Photos");
    close(true);

    ASSERT_NE(*ended, nullptr);
    EXPECT_EQ(first(), *ended);
    EXPECT_EQ(first()->completePath(), path);
    EXPECT_EQ(first()->leafRoots().first()->entityName(), "PathRoot");
    EXPECT_EQ(script->rootsArray().size(), 2);
    EXPECT_EQ(ownerlessRoots(), 0);
}

TEST_F(RootEditor, AListOfFoldersHoldsEachFolderOnceAndAnEmptyListUnsetsTheRoot) {
    // The first folder inserted is named to sort second, so rows left in order of insertion would
    // put b-second at the top.
    const QString a = folder(QStringLiteral("b-second")), b = folder(QStringLiteral("A-first"));
    editor::RootEditor& sheet = open();
    QTest::mouseClick(sheet.ui().switchModeButton, Qt::LeftButton);
    ASSERT_EQ(sheet.currentMode(), editor::RootEditor::ListOfFolders);
    EXPECT_EQ(sheet.ui().switchModeButton->text(), "Switch to single folder");
    EXPECT_TRUE(sheet.insertPathInList(a));
    EXPECT_FALSE(sheet.insertPathInList(a));
    // Item views take their drag events on the viewport, so the drop is sent there and not to the
    // table itself.
    EXPECT_TRUE(dropFolder(*sheet.ui().listTable->viewport(), b, Qt::CopyAction));
    EXPECT_FALSE(dropFolder(*sheet.ui().listTable->viewport(), a, Qt::MoveAction));
    // Two rows: a from its first insertion and b from the copy drop. The repeated insertion and
    // the refused move have added none.
    ASSERT_EQ(sheet.ui().listTable->model()->rowCount(), 2);
    // Rows sort by name whatever their case.
    EXPECT_TRUE(sheet.ui().listTable->model()->index(0, 1).data().toString().contains("A-first"));
    close(true);

    ASSERT_NE(*ended, nullptr);
    EXPECT_EQ(first()->entityName(), "ItemizedRoot");
    QStringList paths;
    for (const model::Root* member : first()->containedRootsArray())
        paths << member->completePath();
    // The stored list follows the names, b before a, and not the order of insertion.
    EXPECT_EQ(paths, (QStringList{b, a}));
    EXPECT_EQ(ownerlessRoots(), 0);

    // Edited, the list comes back as a new list object holding the same folders.
    model::Root* list = first();
    const QString c = folder(QStringLiteral("c-third"));
    editor::RootEditor& edited = open();
    ASSERT_EQ(edited.currentMode(), editor::RootEditor::ListOfFolders);
    EXPECT_TRUE(edited.insertPathInList(c));
    close(true);
    // The old list is compared by address alone; nothing reads from it after the editor has
    // replaced it.
    ASSERT_NE(first(), list);
    EXPECT_EQ(first()->entityName(), "ItemizedRoot");
    QStringList kept;
    for (const model::Root* member : first()->containedRootsArray())
        kept << member->completePath();
    EXPECT_EQ(kept, (QStringList{b, a, c}));
    EXPECT_EQ(ownerlessRoots(), 0);
    {
        // A second context on the same store reads what was saved, not the objects the first
        // context holds in memory.
        auto reader = store::ObjectContext::create(context().store());
        ASSERT_TRUE(reader.ok());
        auto stored = (*reader)->existingObjectWithID(first()->objectID());
        ASSERT_TRUE(stored.ok());
        EXPECT_EQ((*stored)->toManyCount(u"containedRoots"), 3);
    }

    // Emptied, the list gives way to an unset root.
    editor::RootEditor& again = open();
    ASSERT_EQ(again.currentMode(), editor::RootEditor::ListOfFolders);
    again.ui().listTable->selectAll();
    again.removeSelectedListItems();
    close(true);
    // The plain root takes over order 0, so the slot stays filled and the second root keeps its
    // place.
    EXPECT_EQ(first()->entityName(), "Root");
    EXPECT_EQ(first()->order(), 0);
    EXPECT_EQ(ownerlessRoots(), 0);
}

TEST_F(RootEditor, ANetworkVolumeIsEditedInItsServerBlockAndItsPasswordKeptScrambled) {
    auto* server = context().insertAs<model::Root>(QStringLiteral("NetworkVolumeRoot"));
    server->setValue(u"urlString", QStringLiteral("smb://files.example/projects"));
    server->setValue(u"volumeName", QStringLiteral("/mnt/projects"));
    server->setValue(u"useAutomount", false);
    model::Root* inside = folderRoot(QStringLiteral("2024/Plans"));
    // Chains are linked from the inside out: the folder names the server as its container, and the
    // outermost root is the one that goes in the well.
    inside->setToOne(u"containedByRoot", server);
    well->replaceWithRoot(server);
    const QString secret = QStringLiteral("s3cret-Passw0rd");

    // Starts before the sheet opens, so that the check at the end covers what is logged while the
    // password is typed and saved.
    LogCapture log;
    editor::RootEditor& sheet = open();
    EXPECT_EQ(sheet.shownBlocks(),
              (QStringList{"folderSelect", "serverPWView", "folderModeView"}));
    // The blocks show the last part of a path: "projects" for the share and "Plans" for
    // 2024/Plans.
    EXPECT_EQ(sheet.ui().serverTitle->text(), "projects");
    EXPECT_EQ(sheet.ui().folderText->text(), "Plans");
    // With useAutomount off the password field is disabled; the click below turns both on.
    EXPECT_FALSE(sheet.ui().serverPassword->isEnabled());
    EXPECT_EQ(sheet.ui().serverPassword->echoMode(), QLineEdit::Password);
    // Without a position mouseClick() aims at the widget's centre, which can miss the indicator
    // and label of a check box stretched across a row.
    QTest::mouseClick(sheet.ui().serverAutomount, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    ASSERT_TRUE(sheet.ui().serverPassword->isEnabled());
    QTest::keyClicks(sheet.ui().serverUsername, QStringLiteral("maria"));
    QTest::keyClicks(sheet.ui().serverPassword, secret);
    close(true);

    // Edited in place: the well keeps the same root, read again from the store.
    EXPECT_EQ(*ended, server);
    EXPECT_EQ(first(), server);
    EXPECT_TRUE(server->value(u"useAutomount").toBool());
    EXPECT_EQ(server->value(u"username").toString(), "maria");
    const QByteArray stored = server->value(u"passwordData").toByteArray();
    // The password is scrambled reversibly: its plain bytes don't appear in the stored value, yet
    // the sheet can show it again.
    EXPECT_FALSE(stored.contains(secret.toUtf8()));
    EXPECT_EQ(auth::deobfuscateString(stored), secret);
    EXPECT_FALSE(log.text().contains(secret));

    // Reopened, the fields show what was stored.
    editor::RootEditor& again = open();
    EXPECT_EQ(again.ui().serverPassword->text(), secret);
    close(false);
}

// The look at the folder's place hangs, as on a volume that stopped answering: the block
// shows a folder's icon meanwhile and what the look found once it answers.
TEST_F(RootEditor, TheFolderBlockTakesItsPlacesIconOnceItsLookAnswers) {
    const app::PlaceKind found{app::PlaceKind::File, true, QStringLiteral("one.txt")};
    HeldPlaceLook held;
    // The look is shared by the whole process, so it has to be put back for the tests that follow.
    app::PlaceLooks::shared().setLook(held.look(found));
    // Restores in its destructor, which also runs when an ASSERT leaves the test early. Declared
    // after `held`, it is destroyed first, so the shared look is put back before `held` goes.
    struct LookRestored {
        ~LookRestored() { app::PlaceLooks::shared().setLook(&app::lookAtPlace); }
    } restored;
    well->replaceWithRoot(folderRoot(QStringLiteral("/net/gone/one")));
    // Expected icons go through one scaling to 32 pixels, so that they can be compared with the
    // block's picture pixel by pixel.
    const auto drawn = [](const QPixmap& icon) {
        return icon.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation).toImage();
    };
    const QImage folderIcon = drawn(app::iconImage(app::genericFolderIcon(), 32));
    const QImage fileIcon = drawn(app::placeImage(found, 32));
    // Were the two icons alike, the change from one to the other would prove nothing.
    ASSERT_NE(folderIcon, fileIcon);

    editor::RootEditor& sheet = open();
    const auto shown = [&] { return sheet.ui().folderImage->pixmap().toImage(); };
    // Checked before letGo(): the sheet has opened without waiting for the look.
    EXPECT_EQ(shown(), folderIcon);
    held.letGo();
    // The answer comes in through the event loop, so the test keeps it running for up to five
    // seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == fileIcon; }, 5000));
    close(false);
}

TEST_F(RootEditor, AWholeShareShowsOnlyItsServerBlock) {
    auto* server = context().insertAs<model::Root>(QStringLiteral("NetworkVolumeRoot"));
    server->setValue(u"volumeName", QStringLiteral("/mnt/share"));
    // The path "/" inside the server is the share itself, so there is no folder left to show in a
    // block of its own.
    folderRoot(QStringLiteral("/"))->setToOne(u"containedByRoot", server);
    well->replaceWithRoot(server);
    editor::RootEditor& sheet = open();
    EXPECT_EQ(sheet.shownBlocks(), (QStringList{"folderSelect", "serverPWView"}));
    close(false);
}

TEST_F(RootEditor, EachDiskImageOnTheWayHasItsBlockWithItsPassword) {
    // A folder in an image that lies in an image on a local volume.
    auto* volume = context().insertAs<model::Root>(QStringLiteral("VolumeRoot"));
    volume->setValue(u"volumeName", QStringLiteral("Data"));
    model::Root* outerFile = folderRoot(QStringLiteral("images/outer.img"));
    outerFile->setToOne(u"containedByRoot", volume);
    auto* outer = context().insertAs<model::Root>(QStringLiteral("DiskImageRoot"));
    outer->setValue(u"volumeName", QStringLiteral("/media/outer"));
    outer->setToOne(u"containedByRoot", outerFile);
    model::Root* innerFile = folderRoot(QStringLiteral("inner.img"));
    innerFile->setToOne(u"containedByRoot", outer);
    auto* inner = context().insertAs<model::Root>(QStringLiteral("DiskImageRoot"));
    inner->setValue(u"volumeName", QStringLiteral("/media/inner"));
    inner->setValue(u"useAutomount", false);
    inner->setToOne(u"containedByRoot", innerFile);
    folderRoot(QStringLiteral("Letters"))->setToOne(u"containedByRoot", inner);
    well->replaceWithRoot(volume);

    editor::RootEditor& sheet = open();
    // Blocks run from the outside in: dmgSettings0 is outer.img on the volume, dmgSettings1 is
    // inner.img inside it, and the folder comes last.
    EXPECT_EQ(sheet.shownBlocks(),
              (QStringList{"folderSelect", "dmgSettings0", "dmgSettings1", "folderModeView"}));
    const QList<editor::DmgRootSettingsView*> images = sheet.dmgViews();
    ASSERT_EQ(images.size(), 2);
    EXPECT_EQ(images[0]->ui().dmgTitle->text(), "outer");
    // An image's path is followed by the place that holds it: the volume's name for the outer
    // image, the outer image's mount point for the inner one.
    EXPECT_EQ(images[0]->ui().dmgPath->text(), "images/outer.img on Data");
    EXPECT_EQ(images[1]->ui().dmgPath->text(), "inner.img on /media/outer");
    EXPECT_EQ(sheet.ui().folderText->text(), "Letters");
    Ui::DmgRootSettings& innerUi = images[1]->ui();
    EXPECT_FALSE(innerUi.dmgPassword->isEnabled());
    EXPECT_EQ(innerUi.dmgPassword->echoMode(), QLineEdit::Password);
    QTest::mouseClick(innerUi.dmgAutomount, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    QTest::keyClicks(innerUi.dmgPassword, QStringLiteral("image key"));
    close(true);

    // The outcome is the top of the chain, while the edited values belong to the image four links
    // further down.
    EXPECT_EQ(*ended, volume);
    EXPECT_TRUE(inner->value(u"useAutomount").toBool());
    EXPECT_EQ(auth::deobfuscateString(inner->value(u"passwordData").toByteArray()), "image key");
}

TEST_F(RootEditor, TheContentAreaTakesAFolderOfferedForCopyButNotOneOfferedOnlyForMove) {
    const QString copied = folder(QStringLiteral("copied")), moved = folder(QStringLiteral("moved"));
    editor::RootEditor& sheet = open();
    editor::FolderSelectView& area = *sheet.ui().editContentView;
    EXPECT_FALSE(dropFolder(area, moved, Qt::MoveAction));
    // The refused drop has left the root unset: it is no path and holds none.
    EXPECT_FALSE(sheet.singleFolderRoot()->isKindOf(u"PathRoot") ||
                 sheet.singleFolderRoot()->anyContainedRoot());
    EXPECT_TRUE(dropFolder(area, copied, Qt::CopyAction | Qt::MoveAction));
    EXPECT_EQ(sheet.singleFolderRoot()->completePath(), copied);
    // A link would be welcome, but the folder doesn't exist. The refusal leaves the earlier choice
    // in place, as the path after OK shows.
    EXPECT_FALSE(dropFolder(area, dir.filePath(QStringLiteral("no such folder")), Qt::LinkAction));
    close(true);
    EXPECT_EQ(first()->completePath(), copied);
}

TEST_F(RootEditor, LeavesNoRootWithoutOwnerAfterAModeSwitchOrACancel) {
    const QString a = folder(QStringLiteral("a")), b = folder(QStringLiteral("b"));
    ASSERT_TRUE(context().save().ok());
    // Counted after a save, so that roots made by the cancelled editor would show as a difference.
    const int rootsBefore = storedCount(QStringLiteral("Root"));

    // Everything made before a Cancel goes with it.
    editor::RootEditor& cancelled = open();
    cancelled.selectFolder(a);
    cancelled.toggleEditMode();
    cancelled.insertPathInList(b);
    close(false);
    EXPECT_EQ(*ended, nullptr);
    EXPECT_EQ(storedCount(QStringLiteral("Root")), rootsBefore);
    EXPECT_EQ(first()->entityName(), "Root");

    // The single folder survives a trip to the list and back...
    editor::RootEditor& sheet = open();
    sheet.selectFolder(a);
    // Kept to check that two switches bring back the same object and not a copy.
    model::Root* chosen = sheet.singleFolderRoot();
    sheet.toggleEditMode();
    sheet.toggleEditMode();
    EXPECT_EQ(sheet.singleFolderRoot(), chosen);
    // ...and is gone when the list is taken instead.
    sheet.toggleEditMode();
    sheet.insertPathInList(b);
    close(true);
    EXPECT_EQ(first()->entityName(), "ItemizedRoot");
    EXPECT_EQ(ownerlessRoots(), 0);
}

TEST_F(RootEditor, AnEncryptedRootStaysEncryptedWhateverItBecomes) {
    const QString a = folder(QStringLiteral("a")), b = folder(QStringLiteral("b"));
    first()->setValue(u"encrypted", true);
    // The second pass starts from the first one's result, so the flag is followed from an unset
    // root to a folder chain, and from that chain to a list.
    for (bool list : {false, true}) {
        SCOPED_TRACE(list ? "list" : "single folder");
        editor::RootEditor& sheet = open();
        if (list) {
            if (sheet.currentMode() != editor::RootEditor::ListOfFolders) sheet.toggleEditMode();
            sheet.insertPathInList(b);
        } else {
            sheet.selectFolder(a);
        }
        close(true);
        // Walks down from the slot's root through its contained roots, since a flag set on the
        // outermost root alone wouldn't do.
        QList<model::Root*> chain{first()};
        while (!chain.isEmpty()) {
            model::Root* root = chain.takeFirst();
            EXPECT_TRUE(root->encrypted()) << root->entityName().toStdString();
            chain << root->containedRootsArray();
        }
    }
}

TEST_F(RootEditor, Screenshots) {
    const QString a = folder(QStringLiteral("Documents")), b = folder(QStringLiteral("Music"));
    editor::RootEditor& single = open();
    single.selectFolder(a);
    // Gives the event loop time to lay out and paint the sheet before its picture is taken.
    QTest::qWait(20);
    screenshot(single, QStringLiteral("root-editor-folder.png"));
    // Cancelled, so the second picture starts from the unset root again.
    close(false);

    editor::RootEditor& list = open();
    list.toggleEditMode();
    list.insertPathInList(a);
    list.insertPathInList(b);
    list.ui().listTable->selectRow(0);
    QTest::qWait(20);
    screenshot(list, QStringLiteral("root-editor-list.png"));
    close(false);
}
