/*
 * Tests the editors for a script's before and after actions through the real widgets: the tab's
 * two tables and add menus, the sheets they open, and the simpler form with one switch for each
 * kind. The fixture opens the tab on the first script, and its helpers change that script's
 * Settings directly or press the buttons a user would. Results are read back from the model as row
 * texts and order values, and savedCount looks in the store for actions left behind. One test also
 * runs the built engine against a local mail server, which works only after the window's changes
 * are saved.
 */
#include "EditorTestSupport.h"
#include "SettingsTestSupport.h"

#include "core/model/ActionKinds.h"
#include "core/model/MailLogAction.h"
#include "core/model/RunScript.h"
#include "core/model/Settings.h"
#include "core/store/ObjectContext.h"
#include "core/store/OrderedMembers.h"
#include "core/util/Paths.h"
#include "core/util/SoundFiles.h"
#include "editor/actions/ApplicationChooser.h"
#include "editor/actions/BeforeAfterArrayController.h"
#include "editor/actions/BeforeAfterController.h"
#include "editor/actions/DesktopApplications.h"
#include "editor/actions/MailActionSheet.h"
#include "editor/actions/SoundActionSheet.h"
#include "editor/base/DeletingTableView.h"
#include "editor/settings/BeforeAfterPane.h"
#include "engine/mail/SmtpTestServer.h"
#include "support/LogCapture.h"
#include "support/Programs.h"
#include "support/Screenshots.h"
#include "ui_ApplicationChooser.h"
#include "ui_BeforeAfterController.h"
#include "ui_MailActionSheet.h"
#include "ui_SoundActionSheet.h"
#include "widgets/FileOrFolderPanel.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

using namespace vorn;
using namespace vorn::test;

namespace {

// The settings view of the main window, its "Before & After" tab showing the first script.
class ActionEditors : public SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        // Chosen in the scripts list, the script's settings are what the window shows.
        window().scriptsPane().selectRow(window().scriptsPane().rowForRunScript(firstScript()));
        show(firstScript());
        view().selectTab(editor::SettingsView::kBeforeAndAfterTab);
        pane = view().findChild<editor::BeforeAfterPane*>();
        ASSERT_NE(pane, nullptr);
        // The helpers below change this Settings object directly, so the pane has to be working on
        // the same one.
        ASSERT_EQ(before().settings(), firstScript().settings());
        // The tab's tables laid out, so that drags land on their rows.
        ASSERT_TRUE(QTest::qWaitFor([this] { return pane->afterTable().isVisible(); }));
        // Handles the events still queued from showing the tab before a test sends its own.
        QCoreApplication::processEvents();
    }
    editor::BeforeAfterArrayController& before() { return pane->beforeActions(); }
    editor::BeforeAfterArrayController& after() { return pane->afterActions(); }
    model::Settings& settings() { return *firstScript().settings(); }

    // An action of the entity put into a list directly, numbered last.
    model::Action* addAction(const QString& entity, const QString& list) {
        // The count is taken before the action joins, so numbers start at 0: the third action of a
        // list gets order 2.
        auto* action = context().insertAs<model::Action>(entity);
        action->setValue(u"order", settings().toManyCount(list));
        settings().addToMany(list, action);
        // Handles the change at once, since tests read the tables' row counts right after adding.
        context().processPendingChanges();
        return action;
    }
    // The add menu's item of the tag, chosen as the user does.
    static void chooseAdd(QToolButton& addButton, int tag) {
        // Each menu item carries its tag as the action's data. A missing tag is reported by FAIL,
        // which leaves only this helper; the test itself goes on.
        for (QAction* action : addButton.menu()->actions())
            if (action->data().toInt() == tag) {
                action->trigger();
                return;
            }
        FAIL() << "no item with tag " << tag;
    }
    static void press(QDialogButtonBox& buttons, QDialogButtonBox::StandardButton which) {
        // Clicks the button itself rather than calling accept or reject, so the sheet's own checks
        // run.
        QTest::mouseClick(buttons.button(which), Qt::LeftButton);
    }
    QStringList texts(const QString& list) {
        QStringList texts;
        for (store::ManagedObject* action : store::ordered::sortedMembers(&settings(), list))
            texts << static_cast<model::Action*>(action)->stringValue();
        return texts;
    }
    QList<int> orders(const QString& list) {
        QList<int> orders;
        for (store::ManagedObject* action : store::ordered::sortedMembers(&settings(), list))
            orders << action->value(u"order").toInt();
        return orders;
    }
    // Writes the file, making its folders.
    static bool touch(const QString& path, const QByteArray& contents = {}) {
        // mkpath also succeeds when the folder exists. With the default empty contents the write
        // returns 0, which equals the size, so an empty file counts as written.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
    }

    // How many objects of the entity the store holds once the window's changes are saved.
    int savedCount(const QString& entity) {
        // Saved first, because the count is of what the store holds and not of what the window has
        // pending.
        EXPECT_TRUE(delegate->saveAction().ok());
        return storedCount(entity);
    }

    const QString kBefore = QStringLiteral("beforeActions");
    const QString kAfter = QStringLiteral("afterActions");
    // Found by SetUp inside the settings view, which owns it.
    editor::BeforeAfterPane* pane = nullptr;
};

} // namespace

// Starts with three before actions (orders 0, 1, 2) and two after actions (0, 1). Moving before
// row 1 to after position 1 must close the gap in the first list, where the file action goes from
// 2 to 1, and make room in the second, where Shut Down goes from 1 to 2.
TEST_F(ActionEditors, AnActionDraggedFromBeforeToAfterIsNumberedInItsNewListAndBothAreRenumbered) {
    addAction(QStringLiteral("BounceDockIconAction"), kBefore);
    auto* quit = static_cast<model::QuitSomeAppAction*>(
        addAction(QStringLiteral("QuitSomeAppAction"), kBefore));
    quit->setAppName(QStringLiteral("editor"));
    addAction(QStringLiteral("OpenFileAction"), kBefore);
    auto* sleep = addAction(QStringLiteral("PowerAction"), kAfter);
    // Kind 1 reads as Sleep; the second power action keeps its default kind and reads as Shut
    // Down, so the two rows can be told apart.
    sleep->setValue(u"kind", 1);
    addAction(QStringLiteral("PowerAction"), kAfter);
    // The drags name rows by number, so they mean nothing unless each row is there.
    ASSERT_EQ(before().rowCount(), 3);
    ASSERT_EQ(after().rowCount(), 2);

    ASSERT_TRUE(dragRows(pane->beforeTable(), {1}, pane->afterTable(), 1));
    EXPECT_EQ(texts(kBefore),
              QStringList({"Request Attention", "Open File/Folder: No Item Selected"}));
    EXPECT_EQ(orders(kBefore), QList<int>({0, 1}));
    EXPECT_EQ(texts(kAfter), QStringList({"Sleep", "Quit Application: editor", "Shut Down"}));
    EXPECT_EQ(orders(kAfter), QList<int>({0, 1, 2}));
    // Each list has its own link back to the settings. The before link has to be cleared by the
    // move, or the action would still count as a member of the list it left.
    EXPECT_EQ(quit->owner(), &settings());
    EXPECT_EQ(quit->toOne(u"beforeActionOwner"), nullptr);
    // The selection follows the action to the row where it was dropped.
    EXPECT_EQ(pane->afterTable().selectedRows(), QList<int>{1});

    // Within one list a drag reorders it.
    ASSERT_TRUE(dragRows(pane->afterTable(), {2}, pane->afterTable(), 0));
    EXPECT_EQ(texts(kAfter), QStringList({"Shut Down", "Sleep", "Quit Application: editor"}));
    EXPECT_EQ(orders(kAfter), QList<int>({0, 1, 2}));
    // Back to the end of the before list, whatever gaps its order values have.
    for (store::ManagedObject* action : settings().toMany(kBefore))
        action->setValue(u"order", action->value(u"order").toInt() * 10);
    context().processPendingChanges();
    // The before list is now numbered 0 and 10, and position 2 lies past its last row. An action
    // numbered by the count alone would get 2 and sort ahead of the 10, so the whole list has to
    // be renumbered for the quit action to come last.
    ASSERT_TRUE(dragRows(pane->afterTable(), {2}, pane->beforeTable(), 2));
    EXPECT_EQ(orders(kBefore), QList<int>({0, 1, 2}));
    EXPECT_EQ(texts(kBefore).last(), QStringLiteral("Quit Application: editor"));
    EXPECT_EQ(orders(kAfter), QList<int>({0, 1}));
}

TEST_F(ActionEditors, ANewActionJoinsTheListOfItsKindNumberedByThatList) {
    // The lists start with different lengths, two and one, so a number taken from the wrong list
    // shows: Sleep must get order 1 from the after list, not 2 from the before list.
    addAction(QStringLiteral("OpenFileAction"), kBefore);
    addAction(QStringLiteral("OpenFileAction"), kBefore);
    addAction(QStringLiteral("BounceDockIconAction"), kAfter);

    // A kind without an editor joins the after list at once, wherever it was asked for.
    before().add(editor::BeforeAfterArrayController::kAddSleep);
    // This one goes through the after list's menu, while Sleep was asked of the before controller
    // directly, as that list's menu has no such item.
    chooseAdd(pane->afterAddButton(), editor::BeforeAfterArrayController::kAddShutDown);
    EXPECT_EQ(texts(kAfter), QStringList({"Request Attention", "Sleep", "Shut Down"}));
    EXPECT_EQ(orders(kAfter), QList<int>({0, 1, 2}));
    EXPECT_EQ(texts(kBefore).size(), 2);

    // Tags of no kind make nothing.
    const int actions = savedCount(QStringLiteral("Action"));
    // Neither 6 nor 8 is the tag of a kind. The store is counted because an action that was made
    // but joined neither list would not show in the tables.
    before().add(6);
    after().add(8);
    EXPECT_EQ(savedCount(QStringLiteral("Action")), actions);
    EXPECT_EQ(before().openSheet(), nullptr);

    // The menus offer what each list runs.
    QList<int> beforeTags;
    // The comparison covers the order of the items too, and a separator would add a 0 to the list,
    // as it carries no data.
    for (QAction* item : pane->beforeAddButton().menu()->actions())
        beforeTags << item->data().toInt();
    EXPECT_EQ(beforeTags, QList<int>({editor::BeforeAfterArrayController::kAddOpenFile,
                                      editor::BeforeAfterArrayController::kAddQuitApp}));

    // An open action chosen in the panel joins the list it was made from; a cancelled one is
    // gone.
    const QString folder = dir.makeFolder(QStringLiteral("Reports 2026"));
    chooseAdd(pane->beforeAddButton(), editor::BeforeAfterArrayController::kAddOpenFile);
    // The panel is the controller's own and is used for both openings: the button box found below
    // is clicked again for Cancel after the menu has been chosen a second time.
    QFileDialog& panel = before().openPanel();
    ASSERT_EQ(before().openSheet(), &panel);
    panel.setDirectory(dir.path());
    panel.selectFile(folder);
    QDialogButtonBox* panelButtons = panel.findChild<QDialogButtonBox*>();
    // The button box can be found only in Qt's own file dialog; a native one has no such child
    // widget.
    ASSERT_NE(panelButtons, nullptr);
    QTest::mouseClick(panelButtons->button(QDialogButtonBox::Open), Qt::LeftButton);
    EXPECT_EQ(before().openSheet(), nullptr);
    ASSERT_EQ(texts(kBefore).size(), 3);
    auto* opened = static_cast<model::OpenFileAction*>(
        store::ordered::sortedMembers(&settings(), kBefore).last());
    EXPECT_EQ(QUrl(opened->url()).toLocalFile(), folder);
    // The list already held orders 0 and 1, so the new action is numbered 2.
    EXPECT_EQ(opened->value(u"order").toInt(), 2);
    chooseAdd(pane->beforeAddButton(), editor::BeforeAfterArrayController::kAddOpenFile);
    QTest::mouseClick(panelButtons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    EXPECT_EQ(texts(kBefore).size(), 3);
    // Two actions from the start and the one chosen make three; an action left over from the
    // cancelled panel would make four.
    EXPECT_EQ(savedCount(QStringLiteral("OpenFileAction")), 3);
}

// Fills the test's system root with sounds in two themes, then follows one name from the menu
// through the sheet into the stored action and back.
TEST_F(ActionEditors, TheSoundMenuListsTheSoundsTheEngineFindsByTheNamesItPlays) {
    const QString sounds = paths::systemRoot() + QStringLiteral("/usr/share/sounds");
    for (const char* file : {"freedesktop/stereo/complete.oga", "freedesktop/stereo/bell.oga",
                             "freedesktop/stereo/.hidden.oga", "alsa/Front_Center.wav",
                             "alsa/complete.wav", "alsa/Noise.tar.gz"})
        ASSERT_TRUE(touch(sounds + u'/' + QString::fromUtf8(file)));
    // A folder with a sound's suffix, which a listing that looked at names alone would take for a
    // file.
    QDir().mkpath(sounds + QStringLiteral("/alsa/folder.wav"));

    editor::SoundActionSheet& sheet = after().soundSheet();
    sheet.populateSoundsMenu();
    QStringList listed;
    for (int i = 0; i < sheet.ui().soundMenu->count(); ++i)
        listed << sheet.ui().soundMenu->itemText(i);
    // A name in two themes is listed twice; hidden files and folders are not sounds.
    EXPECT_EQ(listed, QStringList({"bell", "complete", "complete", "Front_Center", "Noise.tar"}));
    // Each listed name is looked up again without its suffix, so the menu offers nothing that
    // findSoundFile could not turn back into a file.
    const QStringList folders = sounds::soundFolders(sounds::systemSoundsRoot());
    for (const QString& name : listed)
        EXPECT_TRUE(sounds::findSoundFile(name, folders)) << name.toStdString();

    chooseAdd(pane->afterAddButton(), editor::BeforeAfterArrayController::kAddPlaySound);
    ASSERT_EQ(after().openSheet(), &sheet);
    // A new action starts with the first sound of the menu.
    EXPECT_EQ(sheet.ui().soundMenu->currentText(), QStringLiteral("bell"));
    sheet.ui().soundMenu->setCurrentText(QStringLiteral("Front_Center"));
    press(*sheet.ui().buttons, QDialogButtonBox::Ok);
    EXPECT_EQ(texts(kAfter), QStringList{"Play Sound: Front_Center"});

    // Opened again, the sheet shows the stored sound; Cancel keeps it.
    pane->afterTable().selectRow(0);
    // Selecting a row opens nothing by itself; edit then works on the selected row.
    EXPECT_TRUE(after().openSheet() == nullptr);
    after().edit();
    EXPECT_EQ(sheet.ui().soundMenu->currentText(), QStringLiteral("Front_Center"));
    sheet.ui().soundMenu->setCurrentText(QStringLiteral("bell"));
    // The menu now says bell, but the choice reaches the action only through OK.
    press(*sheet.ui().buttons, QDialogButtonBox::Cancel);
    EXPECT_EQ(texts(kAfter), QStringList{"Play Sound: Front_Center"});
}

TEST_F(ActionEditors, WithNoSoundsInstalledTheSoundMenusSayNoneWereFound) {
    // The test's own system root, with no sounds in it.
    ASSERT_TRUE(QDir(sounds::systemSoundsRoot()).removeRecursively());
    editor::SoundActionSheet& sheet = after().soundSheet();
    // Filled after the folder was removed, so the menu can hold nothing listed earlier.
    sheet.populateSoundsMenu();
    chooseAdd(pane->afterAddButton(), editor::BeforeAfterArrayController::kAddPlaySound);
    ASSERT_EQ(after().openSheet(), &sheet);
    QComboBox& menu = *sheet.ui().soundMenu;
    EXPECT_EQ(menu.count(), 0);
    // A combo box draws its placeholder only while no item is current, so the index has to be -1
    // for the message to be seen.
    EXPECT_EQ(menu.currentIndex(), -1);
    EXPECT_EQ(menu.placeholderText(), QStringLiteral("No sounds were found"));
    // The tooltip names the folder that was searched, which tells the user where sounds would have
    // to be.
    EXPECT_TRUE(menu.toolTip().contains(sounds::systemSoundsRoot()));
    // With no sound chosen there is nothing to play.
    EXPECT_FALSE(sheet.ui().playButton->isEnabled());
    EXPECT_TRUE(saveLightAndDarkScreenshots(sheet, QStringLiteral("sound-sheet-no-sounds")));
    press(*sheet.ui().buttons, QDialogButtonBox::Cancel);
}

// Writes desktop entries that each name their program in a different way, and checks that the
// stored name is the program file's own, without folder, quotes or arguments.
TEST_F(ActionEditors, AQuitActionStoresTheProgramNameOfTheChosenDesktopEntry) {
    const QString applications =
        qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications");
    // Each entry ends with a second group that has an Exec of its own. A parser that ran past the
    // main group would end up with the program name nothing.
    const auto entry = [&](const QString& file, const QByteArray& keys) {
        ASSERT_TRUE(
            touch(applications + u'/' + file, "[Desktop Entry]\nType=Application\n" + keys +
                                                  "\n[Desktop Action New]\nExec=nothing\n"));
    };
    // The quoted path has a space in it, so splitting at spaces alone would not give notes-app.
    entry(QStringLiteral("org.example.Notes.desktop"),
          "Name=Vorn Test Notes\nExec=\"/opt/example notes/bin/notes-app\" --new-window %F");
    // TryExec and Exec name different programs here, viewer-real and viewer, so the result shows
    // which one is used. The file also lies in a subfolder, which the search has to enter.
    entry(QStringLiteral("vendor/org.example.Viewer.desktop"),
          "Name=Vorn Test Viewer\nTryExec=/usr/libexec/viewer-real\nExec=env GDK_BACKEND=x11 "
          "viewer %U");
    entry(QStringLiteral("org.example.Hidden.desktop"),
          "Name=Vorn Test Hidden\nExec=hidden\nNoDisplay=true");

    before().add(editor::BeforeAfterArrayController::kAddQuitApp);
    editor::ApplicationChooser& chooser = before().applicationChooser();
    ASSERT_EQ(before().openSheet(), &chooser);
    QStringList names;
    for (const editor::DesktopApplication& application : chooser.applications())
        names << application.name;
    // Checked name by name, not as a whole list, so other applications that the chooser finds do
    // not matter.
    EXPECT_TRUE(names.contains(QStringLiteral("Vorn Test Viewer")));
    EXPECT_FALSE(names.contains(QStringLiteral("Vorn Test Hidden")));
    const QList<QListWidgetItem*> notes =
        chooser.ui().applications->findItems(QStringLiteral("Vorn Test Notes"), Qt::MatchExactly);
    ASSERT_EQ(notes.size(), 1);
    // visualItemRect is in the viewport's coordinates, so the click has to go to the viewport and
    // not to the list widget.
    const QRect row = chooser.ui().applications->visualItemRect(notes.first());
    QTest::mouseClick(chooser.ui().applications->viewport(), Qt::LeftButton, {}, row.center());
    press(*chooser.ui().buttons, QDialogButtonBox::Ok);
    EXPECT_EQ(texts(kBefore), QStringList{"Quit Application: notes-app"});

    // Chosen again from the after list's editor, the viewer's TryExec names it; it joins the
    // before list all the same.
    after().add(editor::BeforeAfterArrayController::kAddQuitApp);
    const QList<QListWidgetItem*> viewer =
        after().applicationChooser().ui().applications->findItems(
            QStringLiteral("Vorn Test Viewer"), Qt::MatchExactly);
    ASSERT_EQ(viewer.size(), 1);
    after().applicationChooser().ui().applications->setCurrentItem(viewer.first());
    press(*after().applicationChooser().ui().buttons, QDialogButtonBox::Ok);
    EXPECT_EQ(texts(kBefore),
              QStringList({"Quit Application: notes-app", "Quit Application: viewer-real"}));
    EXPECT_EQ(orders(kBefore), QList<int>({0, 1}));
    EXPECT_TRUE(texts(kAfter).isEmpty());

    // In the second line env is skipped with its option -u, that option's value X and the
    // assignment FOO=1, which leaves /opt/app/bin/app and so app. In the third the quotes hold the
    // space together, and a blank line gives an empty name.
    const struct {
        QString exec;
        QString program;
    } lines[] = {{"gedit %U", "gedit"},
                 {"/usr/bin/env -u X FOO=1 /opt/app/bin/app --x", "app"},
                 {"\"/opt/with space/prog\" %f", "prog"},
                 {"  ", ""}};
    for (const auto& line : lines)
        EXPECT_EQ(editor::programNameOfExec(line.exec), line.program) << line.exec.toStdString();
}

// Takes one sheet through cancel, two refusals and an accepted OK, then opens the stored action
// again. The text typed before a refusal stays in the fields, so each later step adds only what
// was missing.
TEST_F(ActionEditors, TheMailSheetRefusesMissingFieldsAndKeepsTheLoginTypedWhenSwitchedOff) {
    chooseAdd(pane->afterAddButton(), editor::BeforeAfterArrayController::kAddMailLog);
    editor::MailActionSheet& sheet = after().mailSheet();
    ASSERT_EQ(after().openSheet(), &sheet);
    EXPECT_EQ(sheet.ui().emailPassword->echoMode(), QLineEdit::Password);
    // The login fields start disabled and follow the authentication switch.
    EXPECT_FALSE(sheet.ui().emailUsername->isEnabled());

    // Cancel leaves the list as it was and no action in the store.
    press(*sheet.ui().buttons, QDialogButtonBox::Cancel);
    EXPECT_TRUE(texts(kAfter).isEmpty());
    // The sheet's action must not stay behind in the store as an object without a list.
    EXPECT_EQ(savedCount(QStringLiteral("MailLogAction")), 0);

    chooseAdd(pane->afterAddButton(), editor::BeforeAfterArrayController::kAddMailLog);
    QTest::keyClicks(sheet.ui().emailFrom, QStringLiteral("vorn@example.org"));
    QTest::keyClicks(sheet.ui().emailTo, QStringLiteral("owner@example.org"));
    // The server field is still empty, so OK has to be refused with the sheet left open for the
    // rest to be typed.
    press(*sheet.ui().buttons, QDialogButtonBox::Ok);
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown.back().title, QStringLiteral("Invalid parameters"));
    EXPECT_EQ(alerts.shown.back().text,
              QStringLiteral("From address, destination address, and SMTP server are required."));
    EXPECT_EQ(after().openSheet(), &sheet);

    QTest::keyClicks(sheet.ui().emailServer, QStringLiteral("mail.example.org:587"));
    // A check box answers only to clicks on its indicator and label. The point 4 pixels from the
    // left edge, at half height, hits the indicator however wide the layout makes the widget.
    QTest::mouseClick(sheet.ui().emailUseAuth, Qt::LeftButton, {},
                      QPoint(4, sheet.ui().emailUseAuth->height() / 2));
    EXPECT_TRUE(sheet.ui().emailPassword->isEnabled());
    QTest::keyClicks(sheet.ui().emailUsername, QStringLiteral("mailer"));
    // Authentication is on with a username but no password, which is refused with a message of its
    // own.
    press(*sheet.ui().buttons, QDialogButtonBox::Ok);
    ASSERT_EQ(alerts.shown.size(), 2u);
    EXPECT_EQ(alerts.shown.back().text, QStringLiteral("Both username and password are required."));
    QTest::keyClicks(sheet.ui().emailPassword, QStringLiteral("s3cret pass"));
    // Switched off, the login keeps its text and is stored as typed, with no authentication.
    QTest::mouseClick(sheet.ui().emailUseAuth, Qt::LeftButton, {},
                      QPoint(4, sheet.ui().emailUseAuth->height() / 2));
    EXPECT_FALSE(sheet.ui().emailPassword->isEnabled());
    EXPECT_EQ(sheet.ui().emailPassword->text(), QStringLiteral("s3cret pass"));
    press(*sheet.ui().buttons, QDialogButtonBox::Ok);
    EXPECT_EQ(after().openSheet(), nullptr);

    ASSERT_EQ(store::ordered::sortedMembers(&settings(), kAfter).size(), 1);
    // The dynamic cast gives null for an action of another kind, so the assertion also checks what
    // was made.
    auto* mail = dynamic_cast<model::MailLogAction*>(
        store::ordered::sortedMembers(&settings(), kAfter).first());
    ASSERT_NE(mail, nullptr);
    EXPECT_EQ(mail->from(), QStringLiteral("vorn@example.org"));
    EXPECT_EQ(mail->to(), QStringLiteral("owner@example.org"));
    EXPECT_EQ(mail->smtpServer(), QStringLiteral("mail.example.org:587"));
    EXPECT_EQ(mail->authType(), 0);
    EXPECT_EQ(mail->authUsername(), QStringLiteral("mailer"));
    EXPECT_EQ(mail->authPassword(), QStringLiteral("s3cret pass"));
    EXPECT_FALSE(mail->onlyEmailOnProblems());
    // The action cancelled earlier used up no number: the first one kept gets 0.
    EXPECT_EQ(mail->value(u"order").toInt(), 0);
    // A double click on its row opens its sheet again, filled from the action.
    QTableView& table = pane->afterTable();
    // visualRect is in the viewport's coordinates, and the clicks are sent there.
    const QPoint row = table.visualRect(table.model()->index(0, 0)).center();
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, row);
    QTest::mouseDClick(table.viewport(), Qt::LeftButton, {}, row);
    ASSERT_EQ(after().openSheet(), &sheet);
    EXPECT_EQ(sheet.ui().emailServer->text(), QStringLiteral("mail.example.org:587"));
    // The stored authentication type 0 comes back as an unchecked box, while the username is still
    // filled in.
    EXPECT_FALSE(sheet.ui().emailUseAuth->isChecked());
    EXPECT_EQ(sheet.ui().emailUsername->text(), QStringLiteral("mailer"));
    press(*sheet.ui().buttons, QDialogButtonBox::Cancel);
    EXPECT_EQ(texts(kAfter).size(), 1);
}

// Makes the action through the sheet, saves it and lets the built engine run the script, then
// looks for the password in each text that came out of it.
TEST_F(ActionEditors, AMailActionMadeInTheEditorIsSentByTheRealEngineAndItsPasswordLogsNowhere) {
    // A string that would not turn up by chance, so finding it anywhere means that the password
    // was written there.
    const QString password = QStringLiteral("pw-unique-7Hq2x");
    SmtpTestServer server({QStringLiteral("mailer"), password, false});
    auto& script = static_cast<model::RunScript&>(firstScript());
    script.setName(QStringLiteral("Photos"));
    // Gives the script two roots, numbered 0 and 1 by the count before each joins.
    for (const char* name : {"source", "copy"}) {
        store::ManagedObject* root = context().insert(QStringLiteral("PathRoot"));
        root->setValue(u"path", dir.makeFolder(QString::fromUtf8(name)));
        root->setValue(u"order", script.toManyCount(u"roots"));
        script.addToMany(u"roots", root);
    }
    dir.writeFile(QStringLiteral("source/notes.txt"), "a note");
    // Begins before the sheet is opened, so whatever the application logs while the password is
    // typed and saved is captured too.
    LogCapture log;

    chooseAdd(pane->afterAddButton(), editor::BeforeAfterArrayController::kAddMailLog);
    editor::MailActionSheet& sheet = after().mailSheet();
    QTest::keyClicks(sheet.ui().emailFrom, QStringLiteral("Vorn <vorn@example.org>"));
    QTest::keyClicks(sheet.ui().emailTo, QStringLiteral("owner@example.org"));
    // The server says which port it listens on, so the address is put together while the test
    // runs.
    QTest::keyClicks(sheet.ui().emailServer, QStringLiteral("127.0.0.1:%1").arg(server.port()));
    QTest::mouseClick(sheet.ui().emailUseAuth, Qt::LeftButton, {},
                      QPoint(4, sheet.ui().emailUseAuth->height() / 2));
    QTest::keyClicks(sheet.ui().emailUsername, QStringLiteral("mailer"));
    QTest::keyClicks(sheet.ui().emailPassword, password);
    press(*sheet.ui().buttons, QDialogButtonBox::Ok);
    ASSERT_EQ(texts(kAfter).size(), 1);
    // A before action that opens a file, for the picture.
    addAction(QStringLiteral("OpenFileAction"), kBefore)
        ->setValue(
            u"url",
            QUrl::fromLocalFile(dir.filePath(QStringLiteral("source/notes.txt"))).toString());
    // The engine is a separate process that is given the store's path, so it can see only what has
    // been saved.
    ASSERT_TRUE(delegate->saveAction().ok());
    pane->afterTable().selectRow(0);
    screenshot(view(), QStringLiteral("action-editors.png"));

    const ToolResult run =
        runBuiltProgram(QStringLiteral("vorn-engine"), {storePath(), script.uuid()});
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    const QList<SmtpTestServer::Message> messages = server.messages();
    ASSERT_EQ(messages.size(), 1) << run.standardError.toStdString();
    // The sender was typed with a display name, but the envelope must carry the bare address.
    EXPECT_EQ(messages.first().envelope.value(QStringLiteral("mail_from")).toString(),
              QStringLiteral("vorn@example.org"));
    EXPECT_EQ(
        messages.first().envelope.value(QStringLiteral("rcpt_tos")).toArray().first().toString(),
        QStringLiteral("owner@example.org"));
    // Shows that the client logged in. Without a login the password would not have been used, and
    // the search below would prove little.
    EXPECT_FALSE(messages.first().envelope.value(QStringLiteral("mechanism")).isNull());
    EXPECT_TRUE(messages.first().text.contains("Photos"));

    // Not in what the engine or the application said, not in the run's files, not in the mail.
    QStringList said{QString::fromUtf8(run.standardOutput), QString::fromUtf8(run.standardError),
                     log.text(), QString::fromUtf8(messages.first().text)};
    // The run's files are in a Runs folder beside the store. An empty folder has to fail, or the
    // loop would pass without having read anything.
    const QDir runs(QFileInfo(storePath()).path() + QStringLiteral("/Runs"));
    const QStringList runFiles = runs.entryList(QDir::Files);
    EXPECT_FALSE(runFiles.isEmpty());
    for (const QString& file : runFiles) {
        QFile runFile(runs.filePath(file));
        ASSERT_TRUE(runFile.open(QIODevice::ReadOnly));
        // Latin-1 turns each byte into one character, so the search works whatever bytes the file
        // holds.
        said << QString::fromLatin1(runFile.readAll());
    }
    for (const QString& text : said)
        EXPECT_FALSE(text.contains(password)) << text.left(2000).toStdString();
}

// Gives each of three scripts different actions, so the row counts alone tell whose lists the tab
// shows after each switch.
TEST_F(ActionEditors, TheTabShowsTheListsOfTheScriptTheSettingsShow) {
    addAction(QStringLiteral("BounceDockIconAction"), kAfter);
    model::RunScript* music = addRunScript(QStringLiteral("Music"), {});
    // Put together by hand, because addAction works only on the first script's settings.
    store::ManagedObject* quit = context().insert(QStringLiteral("QuitSomeAppAction"));
    quit->setValue(u"order", 0);
    music->settings()->addToMany(kBefore, quit);
    model::BatchScript* nightly = addBatchScript(QStringLiteral("Nightly"));

    show(*music);
    EXPECT_EQ(before().settings(), music->settings());
    EXPECT_EQ(before().rowCount(), 1);
    EXPECT_EQ(after().rowCount(), 0);
    // A batch script has its actions too.
    show(*nightly);
    EXPECT_EQ(after().settings(), nightly->settings());
    // Row counts are not negative, so a sum of 0 means that both lists are empty.
    EXPECT_EQ(before().rowCount() + after().rowCount(), 0);
    EXPECT_TRUE(pane->afterAddButton().isEnabled());
    show(firstScript());
    // The action added at the start is there again, so showing the other scripts did not change
    // the first one's lists.
    EXPECT_EQ(after().rowCount(), 1);
    EXPECT_EQ(before().rowCount(), 0);
}

// Goes through the form in one sequence: no script, a script with a file action, then each switch
// turned on and off, and at last no script again. Later steps build on the state that earlier
// clicks left.
TEST_F(ActionEditors, TheSimpleFormSwitchesAtMostOneActionOfEachKind) {
    editor::BeforeAfterController form(context());
    form.resize(520, 300);
    form.show();
    Ui::BeforeAfterController& ui = form.ui();
    EXPECT_EQ(ui.beforeName->text(), QStringLiteral("none selected"));
    EXPECT_EQ(ui.afterName->text(), QStringLiteral("none selected"));
    // The controls are of different classes, so the list's element type has to be named for them
    // to share one loop.
    for (QWidget* control : std::initializer_list<QWidget*>{
             ui.beforeScript, ui.beforeScriptChooser, ui.bounceIcon, ui.playSound, ui.soundChoice,
             ui.afterScript, ui.afterScriptChooser, ui.powerSleep})
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();

    const QString report = dir.writeFile(QStringLiteral("Reports/summary 1.pdf"), "pdf");
    addAction(QStringLiteral("OpenFileAction"), kBefore)
        ->setValue(u"url", QUrl::fromLocalFile(report).toString());
    // The form takes its state from the actions already there: the file action checks the before
    // switch and gives its file's name, and with no power action the None button is checked.
    form.setUIforScript(&firstScript());
    EXPECT_TRUE(ui.beforeScript->isChecked());
    EXPECT_EQ(ui.beforeName->text(), QStringLiteral("summary 1.pdf"));
    EXPECT_TRUE(ui.beforeScriptChooser->isEnabled());
    EXPECT_FALSE(ui.afterScriptChooser->isEnabled());
    EXPECT_TRUE(ui.powerNone->isChecked());

    // Clicks near the left edge, where check boxes and radio buttons have their indicator; the
    // middle of a widened one may not react.
    const auto click = [](QAbstractButton* button) {
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, button->height() / 2));
    };
    click(ui.bounceIcon);
    // Sleep and then Shut Down must leave a single power action, so the list has two entries and
    // not three.
    click(ui.powerSleep);
    click(ui.powerShutDown);
    EXPECT_EQ(texts(kAfter), QStringList({"Request Attention", "Shut Down"}));
    // Switched off and on again, an action goes last, numbered apart from the rest.
    click(ui.bounceIcon);
    // Shut Down is left with order 1 when the first action goes. Numbered by the count, the new
    // action would get 1 as well, so 0 and 1 are expected after renumbering.
    click(ui.bounceIcon);
    EXPECT_EQ(texts(kAfter), QStringList({"Shut Down", "Request Attention"}));
    EXPECT_EQ(orders(kAfter), QList<int>({0, 1}));
    click(ui.bounceIcon);
    click(ui.powerNone);
    EXPECT_TRUE(texts(kAfter).isEmpty());

    // The before file switched off and on again keeps the file last chosen for that side.
    click(ui.afterScript);
    EXPECT_TRUE(ui.afterScriptChooser->isEnabled());
    // Switching the side on makes its action at once, before any file has been chosen.
    EXPECT_EQ(texts(kAfter), QStringList{"Open File/Folder: No Item Selected"});
    QTest::mouseClick(ui.afterScriptChooser, Qt::LeftButton);
    // The form has a panel of its own, apart from the ones the list controllers open.
    form.openPanel().selectFile(report);
    QDialogButtonBox* panelButtons = form.openPanel().findChild<QDialogButtonBox*>();
    ASSERT_NE(panelButtons, nullptr);
    QTest::mouseClick(panelButtons->button(QDialogButtonBox::Open), Qt::LeftButton);
    EXPECT_EQ(ui.afterName->text(), QStringLiteral("summary 1.pdf"));
    auto* opened =
        static_cast<model::OpenFileAction*>(form.findAfterAction(QStringLiteral("OpenFileAction")));
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(QUrl(opened->url()).toLocalFile(), report);
    click(ui.afterScript);
    // Off removes the action and resets the label, though the form still remembers the file for
    // this side.
    EXPECT_EQ(form.findAfterAction(QStringLiteral("OpenFileAction")), nullptr);
    EXPECT_EQ(ui.afterName->text(), QStringLiteral("none selected"));
    click(ui.afterScript);
    // Looked up again, because the earlier pointer belongs to the action that was removed.
    opened =
        static_cast<model::OpenFileAction*>(form.findAfterAction(QStringLiteral("OpenFileAction")));
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(QUrl(opened->url()).toLocalFile(), report);

    click(ui.beforeScript);
    EXPECT_EQ(form.findBeforeAction(QStringLiteral("OpenFileAction")), nullptr);
    EXPECT_FALSE(ui.beforeScriptChooser->isEnabled());
    // Only the after side's action is left; the before side's must be gone from the store and not
    // just from its list.
    EXPECT_EQ(savedCount(QStringLiteral("OpenFileAction")), 1);

    // Without a script the switches are disabled again, as they were before the first one was set.
    form.setUIforScript(nullptr);
    EXPECT_FALSE(ui.afterScript->isEnabled());
}
