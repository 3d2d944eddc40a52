#include "WalkSteps.h"

#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::test;

namespace {

// The line of the description for the widget that has the keyboard (a focus proxy's owner
// comes before it), or an empty one.
QString focusLine(const QString& shown) {
    for (const QString& line : shown.split(u'\n'))
        if (line.contains(QLatin1String("[focus]")) &&
            !line.contains(QLatin1String("#qt_scrollarea_viewport")))
            return line;
    return {};
}

// The entry an open menu stands on.
QString highlightedEntry(const QString& shown) {
    for (const QString& line : shown.split(u'\n')) {
        if (!line.startsWith(QLatin1String("QMenu: "))) continue;
        for (const QString& entry : line.mid(7).split(QStringLiteral(", ")))
            if (entry.endsWith(QLatin1String(" [highlighted]"))) return entry.chopped(14);
    }
    return {};
}

// A run or a preview is over: nothing can be cancelled, and the status line is idle.
bool idle(const QString& shown) {
    return shown.contains(QLatin1String("#currAction \"Idle\"")) &&
           !shown.contains(QLatin1String("QToolButton \"Cancel\""));
}

// Sets the file's modification date (and its access date with it).
bool setModified(const QString& path, const QDateTime& date) {
    QFile file(path);
    return file.open(QIODevice::ReadWrite) &&
           file.setFileTime(date, QFileDevice::FileModificationTime) &&
           file.setFileTime(date, QFileDevice::FileAccessTime);
}

// The real program driven from its first launch by key presses alone: menu keys, Tab, arrows
// and typing. Nothing is clicked and no value is set but by the keys; the description is only
// read, to know where the keyboard is and what is shown.
class KeyboardWalk : public WalkTest {
protected:
    // The key where the keyboard is ("Tab", "Ctrl+R", "Alt+Down"...).
    void press(const QString& key) { act(QStringLiteral("key"), {QString(), key}); }
    // Text typed where the keyboard is, a key press for each character.
    void type(const QString& text) { act(QStringLiteral("keys"), {text}); }
    // Waits until the widget that has the keyboard is the one whose line holds `name`.
    void focusOn(const QString& name) {
        STEP(waitUntil([&name](const QString& shown) { return focusLine(shown).contains(name); }));
    }
    // Presses `key` until `reached` holds for what is shown, each press waited for; fails when
    // it doesn't within a window's worth of presses.
    void pressUntil(const QString& key, const std::function<bool(const QString&)>& reached) {
        for (int presses = 0; presses < 40; ++presses) {
            const QString shown = program_.describe();
            if (reached(shown)) return;
            STEP(press(key));
            const QString before = focusLine(shown) + highlightedEntry(shown) + currentRows(shown);
            STEP(waitUntil([&](const QString& now) {
                return focusLine(now) + highlightedEntry(now) + currentRows(now) != before ||
                       reached(now);
            }));
        }
        FAIL() << key.toStdString() << " never reached its goal:\n"
               << program_.describe().toStdString();
    }
    // Moves the keyboard with Tab (or `key`) to the widget whose line holds `name`.
    void tabTo(const QString& name, const QString& key = QStringLiteral("Tab")) {
        STEP(pressUntil(key,
                        [&name](const QString& shown) { return focusLine(shown).contains(name); }));
    }
    // Moves the current row of the focused view with `key` to the row that begins with `text`.
    void arrowTo(const QString& text, const QString& key = QStringLiteral("Down")) {
        STEP(pressUntil(key, [&text](const QString& shown) {
            return currentRows(shown).contains(QStringLiteral("| ") + text);
        }));
    }
    // The open panel of a Choose Folder pressed from the keyboard: the folder's path typed
    // into its name field and taken with Return.
    void typeFolder(const QString& folder) {
        STEP(see({QStringLiteral("QFileDialog")}));
        STEP(focusOn(QStringLiteral("#fileNameEdit")));
        STEP(type(folder));
        STEP(see({QStringLiteral("#fileNameEdit [focus] \"%1\"").arg(folder)}));
        STEP(press(QStringLiteral("Return")));
        STEP(waitUntil(
            [](const QString& shown) { return !shown.contains(QLatin1String("QFileDialog")); }));
    }
    // The first launch, its notice of the next version sent away with Escape: the keyboard is
    // in the scripts list.
    void launch() {
        ASSERT_TRUE(program_.launch(home_.path())) << program_.output().toStdString();
        STEP(see({QStringLiteral("#Vorn7Pitch"), QStringLiteral("MainWindow-Pro")}));
        STEP(focusOn(QStringLiteral("#dontShowAgain")));
        STEP(press(QStringLiteral("Escape")));
        STEP(waitUntil(
            [](const QString& shown) { return !shown.contains(QLatin1String("#Vorn7Pitch")); }));
        STEP(focusOn(QStringLiteral("#scriptsTable")));
    }
    // Renames the script of the current row with F2.
    void name(const QString& newName) {
        STEP(press(QStringLiteral("F2")));
        STEP(focusOn(QStringLiteral("QExpandingLineEdit")));
        STEP(type(newName));
        STEP(press(QStringLiteral("Return")));
        STEP(see({QStringLiteral("| %1 / ").arg(newName)}));
        STEP(focusOn(QStringLiteral("#scriptsTable")));
    }
    // The roots table's current row given the folder through its well's Choose Folder; the
    // keyboard stays in the well once the folder is in.
    void chooseForSelectedRoot(const QString& folder) {
        STEP(tabTo(QStringLiteral("#simpleChooseButton")));
        STEP(press(QStringLiteral("Space")));
        STEP(typeFolder(folder));
        STEP(focusOn(QStringLiteral("#encryptionButton")));
    }
    // Opens the preview's row in the log outline with the keys and waits for its items, `item`
    // among them, to be read.
    void openPreview(const QString& item) {
        STEP(tabTo(QStringLiteral("#logOutline")));
        STEP(press(QStringLiteral("Home")));
        STEP(arrowTo(QStringLiteral("Preview |")));
        STEP(press(QStringLiteral("Right")));
        STEP(see({QStringLiteral("| %1 |").arg(item)}));
    }
    // The current item's action menu opened with `key`, at the item's current choice, from
    // which the arrows move to `choice`, taken with Return.
    void chooseAction(const QString& key, const QString& current, const QString& choice) {
        STEP(press(key));
        STEP(waitUntil(
            [&current](const QString& shown) { return highlightedEntry(shown) == current; }));
        const QString shown = program_.describe();
        const QString menu = shown.section(QStringLiteral("QMenu: "), 1).section(u'\n', 0, 0);
        const bool below = menu.indexOf(choice) > menu.indexOf(current);
        STEP(pressUntil(below ? QStringLiteral("Down") : QStringLiteral("Up"),
                        [&choice](const QString& now) { return highlightedEntry(now) == choice; }));
        STEP(press(QStringLiteral("Return")));
        STEP(see({QStringLiteral("#itemAction \"%1\"").arg(choice)}));
        STEP(waitUntil([](const QString& now) { return !now.contains(QLatin1String("QMenu:")); }));
        STEP(focusOn(QStringLiteral("#logOutline")));
    }
    // Runs the current script with its key, until the run is over and its log lists `item`.
    void run(const QString& item) {
        STEP(press(QStringLiteral("Ctrl+R")));
        STEP(waitUntil([&item](const QString& shown) {
            return idle(shown) && shown.contains(item) &&
                   !shown.contains(QLatin1String("(Loading..."));
        }));
    }
    // Quit's key ends the program.
    void quit() {
        STEP(press(QStringLiteral("Ctrl+Q")));
        STEP(ended());
    }

    // The current rows of every view shown.
    static QString currentRows(const QString& shown) {
        QStringList rows;
        for (const QString& line : shown.split(u'\n'))
            if (line.endsWith(QLatin1String(" [current]"))) rows << line.trimmed();
        return rows.join(u'\n');
    }
};

} // namespace

TEST_F(KeyboardWalk, ABackupIsMadePreviewedChangedAndRunFromTheKeyboardAlone) {
    const QString source = home_.makeFolder(QStringLiteral("Documents"));
    const QString destination = home_.makeFolder(QStringLiteral("Backup"));
    home_.writeFile(QStringLiteral("Documents/letter.txt"), "Dear reader,\n");
    home_.writeFile(QStringLiteral("Documents/draft.txt"), "not yet\n");
    home_.writeFile(QStringLiteral("Documents/beach.jpg"), noise(1 << 20, 7));

    // The first launch's script, named; a destination and a source typed into their wells'
    // open panels.
    STEP(launch());
    STEP(arrowTo(QStringLiteral("Untitled / ")));
    STEP(name(QStringLiteral("My Documents")));
    STEP(tabTo(QStringLiteral("#rootsTable")));
    STEP(press(QStringLiteral("Space")));
    STEP(chooseForSelectedRoot(destination));
    STEP(see({QStringLiteral("| 1 | ") + destination}));
    STEP(tabTo(QStringLiteral("#chooseFolderButton")));
    STEP(press(QStringLiteral("Space")));
    STEP(typeFolder(source));
    STEP(see({QStringLiteral("#summaryText \"") + source}));
    screenshot(QStringLiteral("keys-backup-1-script"));

    // The preview, where one file is set to be left alone from its row's menu.
    STEP(press(QStringLiteral("Ctrl+Shift+Y")));
    STEP(see({QStringLiteral("| My Documents / Preview ready")}));
    STEP(openPreview(QStringLiteral("draft.txt")));
    STEP(arrowTo(QStringLiteral("draft.txt |")));
    STEP(chooseAction(QStringLiteral("Space"), QStringLiteral("Copy from \"Documents\""),
                      QStringLiteral("Do Nothing")));
    screenshot(QStringLiteral("keys-backup-2-preview"));

    // The run copies every file but that one, and its log says so.
    STEP(run(QStringLiteral("| letter.txt (Copy from ")));
    QMap<QString, QByteArray> expected = filesUnder(source);
    expected.remove(QStringLiteral("draft.txt"));
    EXPECT_EQ(filesUnder(destination), expected);
    const QString log = program_.describe();
    EXPECT_TRUE(log.contains(QLatin1String("| beach.jpg (Copy from \"Documents\")")))
        << log.toStdString();
    EXPECT_FALSE(log.contains(QLatin1String("| draft.txt ("))) << log.toStdString();
    screenshot(QStringLiteral("keys-backup-3-run"));
    STEP(quit());
}

TEST_F(KeyboardWalk, ATwoWaySyncAndItsConflictAreSetUpResolvedAndRunFromTheKeyboardAlone) {
    const QString desk = home_.makeFolder(QStringLiteral("Desk"));
    const QString laptop = home_.makeFolder(QStringLiteral("Laptop"));
    // Old files, so that the changes made after the first run are newer than what it saw.
    const QDateTime past = QDateTime::currentDateTimeUtc().addSecs(-7200);
    for (const char* file : {"Desk/notes.txt", "Desk/old.txt", "Laptop/todo.txt"})
        ASSERT_TRUE(setModified(home_.writeFile(QLatin1String(file), file), past));

    // A new script from its menu key, named, set to synchronize two places, with deletions
    // kept from spreading on its Settings tab.
    STEP(launch());
    STEP(press(QStringLiteral("Ctrl+N")));
    STEP(see({QStringLiteral("| Untitled 2 / Last Run: Never [current]")}));
    STEP(focusOn(QStringLiteral("#scriptsTable")));
    STEP(name(QStringLiteral("Two Places")));
    STEP(tabTo(QStringLiteral("#backupCell")));
    STEP(press(QStringLiteral("Right")));
    STEP(see({QStringLiteral("#synchronizeCell [focus] \"Synchronize\" [checked]")}));
    STEP(tabTo(QStringLiteral("#rootsTable")));
    STEP(press(QStringLiteral("Space")));
    STEP(chooseForSelectedRoot(desk));
    STEP(tabTo(QStringLiteral("\"Add\""), QStringLiteral("Shift+Tab")));
    STEP(press(QStringLiteral("Space")));
    STEP(see({QStringLiteral("| 2 | No location defined [current]")}));
    STEP(chooseForSelectedRoot(laptop));
    STEP(see({QStringLiteral("| 1 | ") + desk, QStringLiteral("| 2 | ") + laptop}));
    STEP(tabTo(QStringLiteral("#settingsTabs"), QStringLiteral("Shift+Tab")));
    STEP(press(QStringLiteral("Right")));
    STEP(tabTo(QStringLiteral("#synchronizeDeletionsSync")));
    STEP(press(QStringLiteral("Space")));
    STEP(waitUntil([](const QString& shown) {
        return focusLine(shown).endsWith(QLatin1String("\"Synchronize deletions\""));
    }));
    screenshot(QStringLiteral("keys-sync-1-script"));

    // A first preview and run bring each side the other's files.
    STEP(press(QStringLiteral("Ctrl+Shift+Y")));
    STEP(see({QStringLiteral("| Two Places / Preview ready")}));
    STEP(run(QStringLiteral("| todo.txt (Copy from \"Laptop\")")));
    ASSERT_EQ(filesUnder(desk).keys(), filesUnder(laptop).keys());

    // Then the notes change on both sides, the laptop's later, and the desk's old file goes.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    ASSERT_TRUE(setModified(home_.writeFile(QStringLiteral("Desk/notes.txt"), "desk's words\n"),
                            now.addSecs(-600)));
    ASSERT_TRUE(setModified(home_.writeFile(QStringLiteral("Laptop/notes.txt"), "laptop's words\n"),
                            now.addSecs(-60)));
    ASSERT_TRUE(QFile::remove(home_.filePath(QStringLiteral("Desk/old.txt"))));

    // The preview holds the conflict; its menu, opened with Alt+Down at "Conflict", takes the
    // laptop's side.
    STEP(press(QStringLiteral("Ctrl+Shift+Y")));
    STEP(see({QStringLiteral("| Two Places / Preview ready")}));
    STEP(openPreview(QStringLiteral("notes.txt")));
    STEP(arrowTo(QStringLiteral("notes.txt |")));
    STEP(see({QStringLiteral("#itemAction \"Conflict\"")}));
    STEP(chooseAction(QStringLiteral("Alt+Down"), QStringLiteral("Conflict"),
                      QStringLiteral("Copy from \"Laptop\"")));
    screenshot(QStringLiteral("keys-sync-2-conflict"));

    // The run takes the laptop's notes to the desk and, deletions not spreading, brings the
    // old file back; both sides then hold the same.
    STEP(run(QStringLiteral("| notes.txt (Copy from \"Laptop\")")));
    const QMap<QString, QByteArray> onDesk = filesUnder(desk);
    EXPECT_EQ(onDesk.value(QStringLiteral("notes.txt")), "laptop's words\n");
    EXPECT_EQ(onDesk.value(QStringLiteral("old.txt")), "Desk/old.txt");
    EXPECT_EQ(onDesk, filesUnder(laptop));
    screenshot(QStringLiteral("keys-sync-3-run"));
    STEP(quit());
}
