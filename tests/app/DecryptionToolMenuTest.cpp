/*
 * Checks the two ways to a decryption window: the File menu's command, which gives one without a
 * file, and a file URL handed to the delegate, which gives one showing that file. Both are judged
 * by the visible windows found among the application's top-level widgets.
 */
#include "MainWindowTestSupport.h"

#include "app/decryption/DecryptionWindowController.h"
#include "widgets/RootDropView.h"

#include <QApplication>

using namespace vorn;

namespace {

class DecryptionToolMenu : public test::MainWindowFixture {
protected:
    // The decryption windows open now.
    static QList<app::DecryptionWindowController*> decryptionWindows() {
        QList<app::DecryptionWindowController*> windows;
        // Closed windows may still be among the top-level widgets, so only visible ones are
        // counted.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<app::DecryptionWindowController*>(widget))
                if (window->isVisible()) windows << window;
        return windows;
    }
};

} // namespace

TEST_F(DecryptionToolMenu, TheFileMenuOpensAnUntitledWindowAndAnOpenedFileAWindowOnIt) {
    launchWindow();
    QAction* item = menuItem(app::Command::NewDecryptionDocument);
    ASSERT_NE(item, nullptr);
    validate();
    EXPECT_TRUE(item->isEnabled());
    item->trigger();
    ASSERT_EQ(decryptionWindows().size(), 1);
    EXPECT_TRUE(decryptionWindows().constFirst()->dropView()->path().isEmpty());

    // A file handed over by the file manager, or by a second start of the program.
    const QString file = dir.writeFile(QStringLiteral("report.pdf.vornencrypted"), "0123456789abcdef");
    delegate->openURL(QUrl::fromLocalFile(file));
    // The untitled window is still open, so two are expected: the file gets its own window and
    // doesn't fill the empty one.
    const QList<app::DecryptionWindowController*> windows = decryptionWindows();
    ASSERT_EQ(windows.size(), 2);
    QStringList shown;
    // Paths are gathered first because the order of top-level widgets isn't fixed.
    for (app::DecryptionWindowController* window : windows)
        shown << window->sourcePath();
    EXPECT_TRUE(shown.contains(file));
    for (app::DecryptionWindowController* window : windows)
        window->close();
}
