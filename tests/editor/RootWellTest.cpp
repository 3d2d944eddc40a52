/*
 * Exercises the well that shows one root of a script: the drops it takes, the face it shows, its
 * hand-over to the editor sheet and its encryption button. The RootWell fixture fills a script
 * with three roots and points the well at the middle one, so that a change that disturbs a
 * neighbour or the order shows in pathsInOrder(). EncryptionSheet builds on it with a controller
 * that owns two sheets: one asks for a password when none is stored, the other confirms a switch.
 * Tests act through events and clicks, then compare the well's looks with the model.
 */
#include "SettingsTestSupport.h"

#include "core/auth/Obfuscation.h"
#include "core/model/Settings.h"
#include "core/store/ObjectContext.h"
#include "editor/roots/EncryptionController.h"
#include "editor/roots/RootDropView2.h"
#include "editor/roots/RootEditor.h"
#include "support/LogCapture.h"
#include "support/Screenshots.h"
#include "support/Skip.h"
#include "support/VolumeFixtures.h"
#include "ui_PasswordPanel.h"
#include "ui_RootDropView2.h"
#include "ui_RootEditor.h"
#include "widgets/CornerHighlightView.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

using namespace vorn;
using namespace vorn::test;

namespace {

// Wells over the roots of a script with three roots, as the settings would show them.
class RootWell : public SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        script = addRunScript(QStringLiteral("Three"), {"PathRoot", "PathRoot", "PathRoot"});
        // Known paths, /srv/root0 to /srv/root2, let a test tell an untouched root from a replaced
        // one.
        for (int order = 0; order < 3; ++order)
            rootOfOrder(*script, order)
                ->setValue(u"path", QStringLiteral("/srv/root%1").arg(order));
        select(*script);
        // A window of its own, yet a child of the settings window. The well and what tests add to
        // it belong to this host.
        host = new QWidget(&window(), Qt::Window);
        host->resize(420, 80);
        well = new editor::RootDropView2(*delegate, host);
        auto* layout = new QHBoxLayout(host);
        layout->addWidget(well);
        host->show();
        // The fixture's show(), not the widget's: it puts the middle root in the well, with a
        // neighbour on either side.
        show(1);
    }
    void TearDown() override {
        // Takes the wells and controllers parented to it along, before the base fixture is torn
        // down.
        delete host;
        SettingsFixture::TearDown();
    }

    // The well shows the root of that order, in its slot.
    void show(int order) {
        well->setRepresentedRoot(rootOfOrder(*script, order),
                                 {script, editor::RootSlot::Kind::Roots, double(order)});
    }
    QString folder(const QString& name) { return dir.makeFolder(QStringLiteral("tree/") + name); }
    // Pairs each order with its path, as in "1 /srv/root1". A root put between two others by an
    // order of 1.5 would read "1.5 ..." and fail the comparison.
    QStringList pathsInOrder() {
        QStringList paths;
        for (const model::Root* root : script->rootsArray())
            paths << QString::number(root->order()) + QLatin1Char(' ') + root->completePath();
        return paths;
    }

    model::RunScript* script = nullptr;
    QWidget* host = nullptr;
    editor::RootDropView2* well = nullptr;
};

// What the well answered at each stage of a drag, so that a test can tell a refused enter from a
// refused drop.
struct DropOutcome {
    bool entered = false;
    bool highlighted = false;
    bool dropped = false;
    Qt::DropAction action = Qt::IgnoreAction;
};

// Drags the path over the well with the offered actions and drops it.
DropOutcome drop(editor::RootDropView2& well, const QString& path, Qt::DropActions offered) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    const QPoint point = well.rect().center();
    DropOutcome outcome;
    QDragEnterEvent enter(point, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&well, &enter);
    outcome.entered = enter.isAccepted();
    // Read between enter and drop, while the drag is still over the well; after the drop the
    // highlight is expected to be gone.
    outcome.highlighted = well.cornerView().highlighted();
    // Sent even when the enter was refused, so the well has to turn the drop down by itself too.
    QDropEvent dropped(point, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&well, &dropped);
    outcome.dropped = dropped.isAccepted();
    outcome.action = dropped.dropAction();
    return outcome;
}

} // namespace

TEST_F(RootWell, TakesAFolderOfferedForLinkOrCopyButNeverAMoveNorOnADisabledWell) {
    const QString path = folder(QStringLiteral("dropped"));
    // The refused cases come first because they expect /srv/root1 in the slot, which the first
    // taken drop replaces for good. When link and copy are both offered, link wins; copy is used
    // when the other offer is a move.
    const struct {
        const char* name;
        Qt::DropActions offered;
        bool enabled;
        bool taken;
        Qt::DropAction action;
    } cases[] = {
        {"move only", Qt::MoveAction, true, false, Qt::IgnoreAction},
        {"disabled", Qt::CopyAction | Qt::LinkAction, false, false, Qt::IgnoreAction},
        {"copy or move", Qt::CopyAction | Qt::MoveAction, true, true, Qt::CopyAction},
        {"link or copy", Qt::CopyAction | Qt::LinkAction, true, true, Qt::LinkAction},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Points the well at the root that holds order 1 now, which an earlier case may have
        // replaced.
        show(1);
        well->setEnabled(c.enabled);
        const DropOutcome outcome = drop(*well, path, c.offered);
        EXPECT_EQ(outcome.entered, c.taken);
        EXPECT_EQ(outcome.highlighted, c.taken);
        EXPECT_EQ(outcome.dropped, c.taken);
        // The action of a refused drop says nothing about the well, so it is compared for taken
        // drops alone.
        if (c.taken) {
            EXPECT_EQ(outcome.action, c.action);
        }
        EXPECT_FALSE(well->cornerView().highlighted());
        EXPECT_EQ(rootOfOrder(*script, 1)->completePath(),
                  c.taken ? path : QStringLiteral("/srv/root1"));
    }
    // Refusals are silent: no case has raised an alert.
    EXPECT_TRUE(alerts.shown.empty());

    // A file is no folder.
    QFile file(dir.filePath(QStringLiteral("tree/file.txt")));
    // Opening for writing creates the file, empty as it stays.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    show(1);
    // The offer is one the well takes for a folder, and the last case left the well enabled, so
    // the refusal comes from the place being a file.
    const DropOutcome outcome = drop(*well, file.fileName(), Qt::CopyAction);
    EXPECT_FALSE(outcome.entered);
    EXPECT_FALSE(outcome.dropped);
    // The folder from the last taken drop is still in the slot.
    EXPECT_EQ(rootOfOrder(*script, 1)->completePath(), path);
}

TEST_F(RootWell, ReplacingTheSecondOfThreeRootsKeepsTheOthersAndTheOrder) {
    const QString path = folder(QStringLiteral("second"));
    // Fetched before the drop, since order 1 belongs to the new root afterwards.
    model::Root* old = rootOfOrder(*script, 1);
    // An optional, so that a signal that never came differs from one that carried null.
    std::optional<model::Root*> told;
    QObject::connect(well, &editor::RootWell::folderDropped, well,
                     [&](model::Root* root) { told = root; });
    ASSERT_TRUE(drop(*well, path, Qt::CopyAction).dropped);
    EXPECT_EQ(pathsInOrder(), (QStringList{"0 /srv/root0", "1 " + path, "2 /srv/root2"}));
    EXPECT_TRUE(old->isDeleted());
    ASSERT_TRUE(told.has_value());
    EXPECT_EQ(*told, rootOfOrder(*script, 1));
    EXPECT_EQ(well->representedRoot(), *told);
    EXPECT_EQ(well->selectedTabIdentifier(), "Set");
}

TEST_F(RootWell, AWellWithoutItsRootPutsTheDropInTheRootsSlot) {
    // Leaves a gap between orders 0 and 2. With no root to replace, the well has the slot alone to
    // tell it that the drop belongs at order 1.
    context().deleteObject(rootOfOrder(*script, 1));
    well->setRepresentedRoot(nullptr, {script, editor::RootSlot::Kind::Roots, 1});
    const QString path = folder(QStringLiteral("refilled"));
    ASSERT_TRUE(drop(*well, path, Qt::LinkAction).dropped);
    EXPECT_EQ(pathsInOrder(), (QStringList{"0 /srv/root0", "1 " + path, "2 /srv/root2"}));
    EXPECT_EQ(ownerlessRoots(), 0);
}

TEST_F(RootWell, CancellingTheEditorAfterADropLeavesNoRootWithoutOwner) {
    // The chain is built by hand and passed straight to userReplaceRoot(), so no share has to be
    // mounted.
    auto* server = context().insertAs<model::Root>(QStringLiteral("NetworkVolumeRoot"));
    server->setValue(u"volumeName", QStringLiteral("/mnt/share"));
    folderRoot(QStringLiteral("docs"))->setToOne(u"containedByRoot", server);
    well->userReplaceRoot(server);
    // A server has settings to ask for, so the well opens its editor. Cancel there must bring
    // /srv/root1 back and remove both roots of the new chain.
    ASSERT_NE(well->activeEditor(), nullptr);
    QTest::mouseClick(well->activeEditor()->ui().buttons->button(QDialogButtonBox::Cancel),
                      Qt::LeftButton);
    EXPECT_EQ(rootOfOrder(*script, 1)->completePath(), "/srv/root1");
    EXPECT_EQ(ownerlessRoots(), 0);
}

TEST_F(RootWell, AsRootAFolderDroppedOnALoopMountedVolumeBecomesItsVolumeChain) {
    // Mounting an image needs root's rights.
    VORN_SKIP_UNLESS_ROOT();
    const QString uuid = freshFileSystemUuid();
    ImageGuard image(makeExt4Image(dir, QStringLiteral("Backup.img"), uuid, "Backup"));
    const QString mountPoint = dir.makeFolder(QStringLiteral("Backup"));
    // Declared before the mount, so the clean-up also runs if a later step leaves the test early.
    // It is destroyed before `image`, which puts the unmounting ahead of the image's own clean-up.
    MountPointGuard unmount(mountPoint);
    runSetupTool(QStringLiteral("mount"), {"-o", "loop", image.imagePath(), mountPoint});
    // Made after the mount, so the folders lie in the image; made earlier, they would be hidden
    // beneath it.
    ASSERT_TRUE(QDir(mountPoint).mkpath(QStringLiteral("Photos/2024")));
    const QString path = mountPoint + QStringLiteral("/Photos/2024");

    ASSERT_TRUE(drop(*well, path, Qt::CopyAction).dropped);
    // A disk image's automount and password are shown before it is used.
    if (editor::RootEditor* sheet = well->activeEditor()) {
        EXPECT_FALSE(sheet->dmgViews().isEmpty());
        QTest::mouseClick(sheet->ui().buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    }
    model::Root* root = rootOfOrder(*script, 1);
    ASSERT_NE(root, nullptr);
    // The leaf is the innermost root, and the path it was last seen at is the whole dropped path,
    // mount point included.
    EXPECT_EQ(root->leafRoots().constFirst()->lastSeenFSPath(), path);
    // The chain may name more than one volume, the one that holds the image file as well as the
    // one inside it, so the UUIDs are gathered and the image's is looked for among them.
    QStringList volumeUUIDs;
    QList<model::Root*> chain{root};
    while (!chain.isEmpty()) {
        model::Root* next = chain.takeFirst();
        if (next->isKindOf(u"VolumeRoot")) volumeUUIDs << next->value(u"volumeUUID").toString();
        chain << next->containedRootsArray();
    }
    // Volume UUIDs are compared in upper case, the form in which the root keeps them.
    EXPECT_TRUE(volumeUUIDs.contains(uuid.toUpper())) << volumeUUIDs.join(' ').toStdString();
    EXPECT_EQ(ownerlessRoots(), 0);
}

TEST_F(RootWell, AnUnsetWellShowsTheFaceItsFlagsChooseAndOffersNoEncryption) {
    // A list without folders counts as unset, just like a root that was never chosen.
    auto* emptyList = context().insertAs<model::Root>(QStringLiteral("ItemizedRoot"));
    well->replaceWithRoot(emptyList);
    well->setAllowsEncryption(true);
    // Prompting decides first and gives "Prompt". Without it, a well that allows lists shows
    // "Unset" and one that doesn't shows "Simple". The accent is the reverse of prompting: off in
    // the first case, on in the other two.
    const struct {
        bool prompts, lists;
        const char* face;
    } cases[] = {{true, true, "Prompt"}, {false, true, "Unset"}, {false, false, "Simple"}};
    for (const auto& c : cases) {
        well->setPromptsWhenUnset(c.prompts);
        well->setAllowsListRoots(c.lists);
        EXPECT_EQ(well->selectedTabIdentifier(), c.face);
        EXPECT_TRUE(well->cornerView().unset());
        EXPECT_EQ(well->cornerView().displayAccent(), !c.prompts);
        // Encryption was allowed above, but an unset well has nothing to encrypt and still answers
        // no.
        EXPECT_FALSE(well->allowsEncryption());
    }
    EXPECT_TRUE(well->ui().encryptionButton->isHidden());
}

TEST_F(RootWell, ChoosesAFolderInTheOpenPanelAndStartsANewListInTheEditor) {
    const QString chosen = folder(QStringLiteral("chosen"));
    well->setAllowsListRoots(true);
    well->replaceWithRoot(context().insertAs<model::Root>(QStringLiteral("Root")));
    ASSERT_EQ(well->selectedTabIdentifier(), "Unset");
    // Replaces the open panel, which would otherwise wait for a user.
    well->setFolderChooser([&] { return chosen; });
    QTest::mouseClick(well->ui().chooseFolderButton, Qt::LeftButton);
    EXPECT_EQ(rootOfOrder(*script, 1)->completePath(), chosen);
    EXPECT_EQ(well->selectedTabIdentifier(), "Set");

    // A new list replaces the root at once and opens the editor on it.
    well->editNewList();
    ASSERT_NE(well->activeEditor(), nullptr);
    EXPECT_EQ(well->activeEditor()->currentMode(), editor::RootEditor::ListOfFolders);
    well->activeEditor()->insertPathInList(chosen);
    QTest::mouseClick(well->activeEditor()->ui().buttons->button(QDialogButtonBox::Ok),
                      Qt::LeftButton);
    model::Root* list = rootOfOrder(*script, 1);
    EXPECT_EQ(list->entityName(), "ItemizedRoot");
    // The list holds the one folder inserted, and it has taken the place of the chosen root
    // instead of joining the three.
    EXPECT_EQ(list->toManyCount(u"containedRoots"), 1);
    EXPECT_EQ(well->representedRoot(), list);
    EXPECT_EQ(script->rootsArray().size(), 3);
    EXPECT_EQ(ownerlessRoots(), 0);
}

TEST_F(RootWell, Screenshot) {
    // A child of the host, so it goes with it in TearDown().
    auto* board = new QWidget(host);
    auto* layout = new QVBoxLayout(board);
    auto* set = new editor::RootDropView2(*delegate, board);
    set->setName(QStringLiteral("Source"));
    set->setAllowsEncryption(true);
    set->setRepresentedRoot(rootOfOrder(*script, 0));
    auto* unset = new editor::RootDropView2(*delegate, board);
    unset->setName(QStringLiteral("Dest."));
    unset->setAllowsListRoots(true);
    auto* highlighted = new editor::RootDropView2(*delegate, board);
    highlighted->setName(QStringLiteral("Archive"));
    highlighted->setRepresentedRoot(rootOfOrder(*script, 2));
    highlighted->cornerView().setHighlighted(true);
    for (QWidget* shown : {static_cast<QWidget*>(set), static_cast<QWidget*>(unset),
                           static_cast<QWidget*>(highlighted)})
        layout->addWidget(shown);
    // Set before show(), because changing a widget's window flags hides it.
    board->setWindowFlag(Qt::Window);
    board->resize(420, 260);
    board->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(board));
    screenshot(*board, QStringLiteral("root-well.png"));
}

// Tab brings the keyboard to the set well's Encrypted and Edit buttons, flat as they are, and
// each shows it has it in the palette's highlight, in a light and in a dark palette.
TEST_F(RootWell, TheEncryptionAndEditButtonsShowTheKeyboardFocus) {
    well->setAllowsEncryption(true);
    show(1);
    // A fixed place for the keyboard to start from. Taking the well out of the layout and adding
    // it again puts it behind the line edit.
    auto* before = new QLineEdit(host);
    host->layout()->addWidget(before);
    host->layout()->removeWidget(well);
    host->layout()->addWidget(well);
    // The settings' window is active first: the well's window then takes its place.
    QCoreApplication::processEvents();
    // A widget has the keyboard focus only in the active window, and without one
    // QApplication::focusWidget() gives no target for the Tab keys below.
    host->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::activeWindow() == host; }));
    // Counts pixels close to the highlight, as smoothed edges don't match it exactly. Each channel
    // may differ by up to 39: with a highlight whose red is 48, reds from 9 to 87 pass. The colour
    // is read from the button at the time of the call, so the count follows a change of palette.
    const auto highlightPixels = [](QAbstractButton& button) {
        const QImage drawn = button.grab().toImage();
        const QColor highlight = button.palette().color(QPalette::Highlight);
        int count = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                const QColor pixel = drawn.pixelColor(x, y);
                if (std::abs(pixel.red() - highlight.red()) < 40 &&
                    std::abs(pixel.green() - highlight.green()) < 40 &&
                    std::abs(pixel.blue() - highlight.blue()) < 40)
                    ++count;
            }
        return count;
    };
    Ui::RootDropView2& ui = well->ui();
    for (const bool dark : {false, true}) {
        // Lives for one pass of the loop. It stays empty for the light pass and puts the former
        // palette back at the end of the dark one.
        std::optional<ScopedApplicationPalette> palette;
        if (dark) palette.emplace(darkSchemePalette());
        for (QAbstractButton* button :
             {static_cast<QAbstractButton*>(ui.encryptionButton),
              static_cast<QAbstractButton*>(ui.editButton)}) {
            SCOPED_TRACE((dark ? "dark, " : "light, ") + button->objectName().toStdString());
            ASSERT_TRUE(button->isVisible());
            // Moves the focus off the button again, so that the count below is taken without it.
            before->setFocus(Qt::OtherFocusReason);
            const int unfocused = highlightPixels(*button);
            // Other widgets may come first in the Tab order, so up to four presses are tried,
            // stopping at the button.
            for (int presses = 0; presses < 4 && !button->hasFocus(); ++presses)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            ASSERT_TRUE(button->hasFocus());
            // The gain must exceed one row of pixels, so a few stray ones won't do: a button 80
            // wide with 5 such pixels before needs at least 86 now.
            EXPECT_GT(highlightPixels(*button), unfocused + button->width());
            screenshot(*host, QStringLiteral("root-well-focus-%1-%2.png")
                                  .arg(button->objectName(), dark ? QStringLiteral("dark")
                                                                  : QStringLiteral("light")));
        }
    }
}

namespace {

// A well of the selected script that offers encryption, with the sheet that asks for the
// password.
class EncryptionSheet : public RootWell {
protected:
    void SetUp() override {
        RootWell::SetUp();
        controller = new editor::EncryptionController(*delegate, host);
        well->setEncryptionController(controller);
        well->setAllowsEncryption(true);
        // Gives the shown root a root inside it, so that chainEncrypted() can see whether a switch
        // reaches down the chain.
        folderRoot(QStringLiteral("inside"))->setToOne(u"containedByRoot", rootOfOrder(*script, 1));
    }
    // Clears both fields first, because a sheet that stayed open after a refusal still holds the
    // last input.
    void type(const QString& password, const QString& confirmation) {
        Ui::PasswordPanel& ui = controller->ui();
        ui.passwordText->clear();
        ui.passwordConfirm->clear();
        QTest::keyClicks(ui.passwordText, password);
        QTest::keyClicks(ui.passwordConfirm, confirmation);
    }
    void press(QDialogButtonBox::StandardButton which) {
        QTest::mouseClick(controller->ui().buttons->button(which), Qt::LeftButton);
    }
    // True if the whole chain is in the given state. A chain switched halfway, say the outer root
    // encrypted and the inner one not, fails for true as well as for false, so
    // chainEncrypted(false) says more than !chainEncrypted(true).
    bool chainEncrypted(bool encrypted) {
        QList<model::Root*> chain{rootOfOrder(*script, 1)};
        while (!chain.isEmpty()) {
            model::Root* root = chain.takeFirst();
            if (root->encrypted() != encrypted) return false;
            chain << root->containedRootsArray();
        }
        return true;
    }
    // The password belongs to the script's settings and not to a root, so one password serves all
    // the script's wells.
    QVariant stored() { return script->settings()->value(u"encryptionPWData"); }
    // Answers the sheet that asks before a switch with its button of that title.
    void answerSwitch(const QString& button) {
        QMessageBox* sheet = controller->switchSheet();
        ASSERT_NE(sheet, nullptr);
        for (QAbstractButton* b : sheet->buttons())
            if (b->text() == button) {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        ADD_FAILURE() << "no button " << button.toStdString();
    }

    editor::EncryptionController* controller = nullptr;
};

} // namespace

TEST_F(EncryptionSheet, TheWarningThatAppearsIsShownWholeAndTheFieldsKeepTheirRoom) {
    QTest::mouseClick(well->ui().encryptionButton, Qt::LeftButton);
    QDialog& panel = controller->panel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // The height before a warning appears is the measure for later: the warning must not take its
    // room from the fields.
    const int fieldHeight = controller->ui().passwordText->height();
    // Two passwords that differ, then two that match but are empty: both must bring up the
    // warning.
    for (const auto& [password, confirmation] :
         {std::pair{QStringLiteral("one"), QStringLiteral("two")},
          std::pair{QString(), QString()}}) {
        type(password, confirmation);
        press(QDialogButtonBox::Ok);
        // Lets the event loop lay out the warning and resize the sheet before anything is
        // measured.
        QTest::qWait(50);
        QLabel& warning = *controller->ui().mismatchWarning;
        ASSERT_TRUE(warning.isVisible());
        // Before, the sheet kept its size and the warning's lines were cut off.
        EXPECT_GE(warning.height(), warning.heightForWidth(warning.width()))
            << warning.text().toStdString();
        EXPECT_EQ(controller->ui().passwordText->height(), fieldHeight);
        // The sheet itself must be as tall as its contents need at its present width.
        EXPECT_GE(panel.height(), panel.layout()->totalHeightForWidth(panel.width()));
    }
    EXPECT_TRUE(saveLightAndDarkScreenshots(panel, QStringLiteral("password-sheet-warning")));
    press(QDialogButtonBox::Cancel);
}

TEST_F(EncryptionSheet, EncryptsOnlyAfterANonEmptyConfirmedPasswordStoredScrambled) {
    // Runs from before the first click to the end, where the log must not contain the password.
    LogCapture log;
    QTest::mouseClick(well->ui().encryptionButton, Qt::LeftButton);
    ASSERT_TRUE(controller->panel().isVisible());
    // The sheet says what the next run does with the plain copies already there.
    EXPECT_FALSE(controller->ui().nextRunNote->isHidden());
    EXPECT_TRUE(controller->ui().nextRunNote->text().contains(
        QStringLiteral("replaces every unencrypted copy")));
    screenshot(controller->panel(), QStringLiteral("password-sheet-encrypting.png"));
    {
        const ScopedApplicationPalette dark(darkSchemePalette());
        screenshot(controller->panel(), QStringLiteral("password-sheet-encrypting-dark.png"));
    }
    EXPECT_EQ(controller->ui().passwordText->echoMode(), QLineEdit::Password);
    EXPECT_EQ(controller->ui().passwordConfirm->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(controller->ui().mismatchWarning->isHidden());

    // Cancel changes nothing.
    type(QStringLiteral("first"), QStringLiteral("first"));
    press(QDialogButtonBox::Cancel);
    EXPECT_FALSE(controller->panel().isVisible());
    EXPECT_TRUE(stored().toByteArray().isEmpty());
    EXPECT_TRUE(chainEncrypted(false));

    // Differing and empty passwords keep the sheet open with the warning.
    QTest::mouseClick(well->ui().encryptionButton, Qt::LeftButton);
    // The empty pair matches as well, so comparing the two fields isn't enough to accept a
    // password.
    for (const auto& [password, confirmation] :
         {std::pair{QStringLiteral("one"), QStringLiteral("two")},
          std::pair{QString(), QString()}}) {
        type(password, confirmation);
        press(QDialogButtonBox::Ok);
        EXPECT_TRUE(controller->panel().isVisible());
        EXPECT_FALSE(controller->ui().mismatchWarning->isHidden());
        EXPECT_TRUE(chainEncrypted(false));
    }
    const QString secret = QStringLiteral("correct horse");
    type(secret, secret);
    press(QDialogButtonBox::Ok);
    EXPECT_FALSE(controller->panel().isVisible());
    EXPECT_FALSE(stored().toByteArray().contains(secret.toUtf8()));
    EXPECT_EQ(auth::deobfuscateString(stored().toByteArray()), secret);
    // OK has done two things: stored the password and carried out the switch that was waiting for
    // it, on the inner root too.
    EXPECT_TRUE(chainEncrypted(true));
    EXPECT_TRUE(well->rootEncrypted());
    EXPECT_EQ(well->ui().encryptionButton->text(), "Encrypted");

    // Off and on again: the password is there, no password sheet; each switch is confirmed.
    QTest::mouseClick(well->ui().encryptionButton, Qt::LeftButton);
    answerSwitch(QStringLiteral("Stop Encrypting"));
    EXPECT_TRUE(chainEncrypted(false));
    QTest::mouseClick(well->ui().encryptionButton, Qt::LeftButton);
    EXPECT_FALSE(controller->panel().isVisible());
    answerSwitch(QStringLiteral("Encrypt"));
    EXPECT_TRUE(chainEncrypted(true));

    // Reopened, the sheet shows the stored password (no well waits: no note).
    controller->setPasswordAction(nullptr);
    EXPECT_TRUE(controller->ui().nextRunNote->isHidden());
    EXPECT_EQ(controller->ui().passwordText->text(), secret);
    EXPECT_EQ(controller->ui().passwordConfirm->text(), secret);
    screenshot(controller->panel(), QStringLiteral("password-sheet.png"));
    press(QDialogButtonBox::Cancel);
    EXPECT_FALSE(log.text().contains(secret));
}

TEST_F(EncryptionSheet, ASwitchWaitsForTheSheetThatSaysWhatTheNextRunDoes) {
    // With a password already stored, a click on the button leads straight to the sheet that
    // confirms the switch.
    script->settings()->setValue(u"encryptionPWData", auth::obfuscateString(QStringLiteral("pw")));
    struct Case {
        bool encrypted;      // before the click
        const char* confirm; // the sheet's button that switches
        const char* says;    // part of what the sheet says the next run does
        const char* picture;
    };
    const Case cases[] = {
        {false, "Encrypt", "replaces every unencrypted copy in this folder with its encrypted copy",
         "encryption-switch-on"},
        {true, "Stop Encrypting",
         "replaces every encrypted copy in this folder with its unencrypted copy",
         "encryption-switch-off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.confirm);
        // Sets the starting state directly, without a sheet.
        well->setRootEncrypted(c.encrypted);
        ASSERT_TRUE(chainEncrypted(c.encrypted));
        // Cancel, by the keyboard, leaves the root as it was.
        QTest::mouseClick(well->ui().encryptionButton, Qt::LeftButton);
        ASSERT_NE(controller->switchSheet(), nullptr);
        EXPECT_TRUE(controller->switchSheet()->isVisible());
        EXPECT_TRUE(controller->switchSheet()->informativeText().contains(QLatin1String(c.says)));
        // The click alone has changed nothing; the switch waits for the answer.
        EXPECT_TRUE(chainEncrypted(c.encrypted));
        QTest::keyClick(controller->switchSheet(), Qt::Key_Escape);
        // The sheet may go a little after the key press, so the test waits for the pointer to
        // clear before it opens the next one.
        EXPECT_TRUE(QTest::qWaitFor([&] { return controller->switchSheet() == nullptr; }));
        EXPECT_TRUE(chainEncrypted(c.encrypted));

        QTest::mouseClick(well->ui().encryptionButton, Qt::LeftButton);
        ASSERT_NE(controller->switchSheet(), nullptr);
        screenshot(*controller->switchSheet(), QString::fromLatin1(c.picture) + ".png");
        {
            const ScopedApplicationPalette dark(darkSchemePalette());
            screenshot(*controller->switchSheet(), QString::fromLatin1(c.picture) + "-dark.png");
        }
        answerSwitch(QString::fromLatin1(c.confirm));
        EXPECT_TRUE(chainEncrypted(!c.encrypted));
        EXPECT_EQ(well->ui().encryptionButton->text(), c.encrypted ? "Not Encrypted" : "Encrypted");
    }
}

// The archive well of the script shows what the archive holds: its roots' encryption as well as
// its own, followed as the user switches a root's encryption in its well.
TEST_F(EncryptionSheet, TheArchiveWellShowsWhetherWhatItHoldsIsEncrypted) {
    // Stored beforehand, so that switching asks for confirmation and not for a password.
    script->settings()->setValue(u"encryptionPWData", auth::obfuscateString(QStringLiteral("pw")));
    model::Root* archive = folderRoot(QStringLiteral("/srv/archive"));
    // The archive has a relation of its own and isn't among the three roots, which is why its well
    // gets a slot of the Archive kind.
    script->setToOne(u"archive", archive);
    auto* archiveWell = new editor::RootDropView2(*delegate, host);
    archiveWell->setName(QStringLiteral("Archive"));
    archiveWell->setEncryptionController(controller);
    archiveWell->setAllowsEncryption(true);
    archiveWell->setRepresentedRoot(archive, {script, editor::RootSlot::Kind::Archive, 0});
    host->layout()->addWidget(archiveWell);
    // Saved, as the application keeps its store: changes to stored objects are announced.
    ASSERT_TRUE(context().save().ok());
    host->resize(840, 90);
    QAbstractButton& shown = *archiveWell->ui().encryptionButton;
    ASSERT_EQ(shown.text(), "Not Encrypted");

    // The user encrypts one of the three roots of the synchronisation in its well.
    QTest::mouseClick(well->ui().encryptionButton, Qt::LeftButton);
    answerSwitch(QStringLiteral("Encrypt"));
    // The archive well hears of the change through the context's announcements, so the text is
    // waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown.text() == "Partly Encrypted"; }))
        << shown.text().toStdString();
    EXPECT_TRUE(shown.isEnabled());
    EXPECT_TRUE(saveLightAndDarkScreenshots(*host, QStringLiteral("archive-well-partly")));

    struct Case {
        const char* what;
        std::vector<int> encryptedRoots; // by order
        bool archiveEncrypted;
        bool backupOfFirst; // the root of order 0 is the source of a backup
        const char* title;
        bool switchable;
        const char* picture = nullptr;
    };
    // The archive's own flag gives "Encrypted" and can be switched. Otherwise the roots decide:
    // all encrypted gives "Encrypted" without a switch, some gives "Partly Encrypted", none "Not
    // Encrypted". In a backup the source doesn't count: with root 0 as source, {1, 2} is every
    // destination, while {0} is none of them.
    const Case cases[] = {
        {"nothing encrypted", {}, false, false, "Not Encrypted", true},
        {"every root encrypted", {0, 1, 2}, false, false, "Encrypted", false},
        {"the archive encrypted", {}, true, false, "Encrypted", true},
        {"every destination encrypted",
         {1, 2},
         false,
         true,
         "Encrypted",
         false,
         "archive-well-by-its-roots"},
        {"only the source encrypted", {0}, false, true, "Not Encrypted", true},
        {"one destination encrypted", {2}, false, true, "Partly Encrypted", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Writes the flag of all three roots, so nothing carries over from the case before.
        for (int order = 0; order < 3; ++order)
            rootOfOrder(*script, order)
                ->setValue(u"encrypted", std::find(c.encryptedRoots.begin(), c.encryptedRoots.end(),
                                                   order) != c.encryptedRoots.end());
        archive->setValue(u"encrypted", c.archiveEncrypted);
        script->setToOne(u"masterRoot", c.backupOfFirst ? rootOfOrder(*script, 0) : nullptr);
        // Delivers the announcements at once, so the button can be checked on the next line
        // without waiting.
        context().processPendingChanges();
        EXPECT_EQ(shown.text(), c.title);
        EXPECT_EQ(shown.isEnabled(), c.switchable);
        // Where the roots decide, the button says why it can't switch.
        if (!c.switchable) {
            EXPECT_FALSE(shown.toolTip().isEmpty());
        }
        if (c.picture) {
            EXPECT_TRUE(saveLightAndDarkScreenshots(*host, QString::fromLatin1(c.picture)));
        }
    }

    // Switching the archive itself says what happens to the files archived from now on.
    archive->setValue(u"encrypted", false);
    script->setToOne(u"masterRoot", nullptr);
    for (int order = 0; order < 3; ++order)
        rootOfOrder(*script, order)->setValue(u"encrypted", false);
    context().processPendingChanges();
    QTest::mouseClick(&shown, Qt::LeftButton);
    ASSERT_NE(controller->switchSheet(), nullptr);
    // For the archive the sheet speaks of files still to come, where a root's sheet speaks of
    // replacing the copies already there.
    EXPECT_TRUE(controller->switchSheet()->informativeText().contains(
        QStringLiteral("Files archived from now on are archived encrypted")));
    answerSwitch(QStringLiteral("Encrypt"));
    // The archive's own flag has changed, and it is enough for "Encrypted" although the three
    // roots are plain.
    EXPECT_TRUE(archive->encrypted());
    EXPECT_EQ(shown.text(), "Encrypted");
}
