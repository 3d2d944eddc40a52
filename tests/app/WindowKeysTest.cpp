/*
 * Checks which windows close from the keyboard and which key quits. The main window has to stay
 * open on Ctrl+W, while the preferences, the licence and the next version's notice must each close
 * on both Escape and Ctrl+W and leave the main window visible. The keys are sent to windows that
 * bringUp has made active, because key handling depends on the active window and its focus.
 */
#include "MainWindowTestSupport.h"

#include "app/prefs/PrefsController.h"
#include "app/updates/HelpMenuController.h"
#include "app/updates/TextDocumentWindow.h"
#include "app/updates/Vorn7PitchWindowController.h"
#include "core/store/ObjectContext.h"

#include <QAction>
#include <QMainWindow>
#include <QTest>

#include <functional>

using namespace vorn;
using namespace vorn::test;

namespace {

class WindowKeys : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        launchWindow();
    }
    // Shows the window in front, as the user's click on it leaves it.
    static void bringUp(QWidget& shown) {
        shown.show();
        shown.activateWindow();
        // A fatal assertion returns from this helper and not from the test. A caller that must not
        // go on without an active window wraps the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&shown));
    }
};

} // namespace

TEST_F(WindowKeys, TheMainWindowStaysOpenOnCtrlWAndQuitKeepsCtrlQUnderAnyKeyScheme) {
    bringUp(window());
    // Brings the menu items up to date before the enabled state of Close is read.
    validate();
    QAction* close = menuItem(app::Command::Close);
    ASSERT_NE(close, nullptr);
    EXPECT_FALSE(close->isEnabled());
    QTest::keyClick(&window(), Qt::Key_W, Qt::ControlModifier);
    // There is no event to wait for when nothing should happen, so a wrongly accepted close gets
    // 50 ms to take effect.
    QTest::qWait(50);
    EXPECT_TRUE(window().isVisible());
    // Asked through the command itself, the main window doesn't close either.
    delegate->perform(app::Command::Close);
    EXPECT_TRUE(window().isVisible());

    // The test's platform follows a key scheme that names no key to quit.
    QAction* quit = menuItem(app::Command::Quit);
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(quit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    // With the application context the key works whichever of the program's windows is active.
    EXPECT_EQ(quit->shortcutContext(), Qt::ApplicationShortcut);
}

TEST_F(WindowKeys, PreferencesTheLicenceAndTheNextVersionsNoticeCloseWithEscapeAndCtrlW) {
    const std::function<QWidget*()> preferences = [this]() -> QWidget* {
        delegate->showPrefsWindow();
        return delegate->prefs().prefsWindow();
    };
    const std::function<QWidget*()> licence = [this]() -> QWidget* {
        delegate->helpMenu()->showLicenseAction();
        return delegate->helpMenu()->licenseWindow();
    };
    // The notice that greets the user at launch, in front of the main window.
    std::unique_ptr<app::Vorn7PitchWindowController> notice;
    const std::function<QWidget*()> nextVersion = [&]() -> QWidget* {
        notice = std::make_unique<app::Vorn7PitchWindowController>(context().store());
        notice->showWindowIfAppropriate();
        return notice->window();
    };
    struct Case {
        const char* what;
        // A reference to one of the three functions above, which outlive the table. They are
        // declared as std::function so that it binds to them directly.
        const std::function<QWidget*()>& open;
        QKeyCombination key;
    } cases[] = {
        {"preferences, Escape", preferences, QKeyCombination(Qt::Key_Escape)},
        {"preferences, Ctrl+W", preferences, QKeyCombination(Qt::ControlModifier, Qt::Key_W)},
        {"licence, Escape", licence, QKeyCombination(Qt::Key_Escape)},
        {"licence, Ctrl+W", licence, QKeyCombination(Qt::ControlModifier, Qt::Key_W)},
        {"next version's notice, Escape", nextVersion, QKeyCombination(Qt::Key_Escape)},
        {"next version's notice, Ctrl+W", nextVersion,
         QKeyCombination(Qt::ControlModifier, Qt::Key_W)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget* shown = c.open();
        ASSERT_NE(shown, nullptr);
        ASSERT_NO_FATAL_FAILURE(bringUp(*shown));
        // Keys go to the widget with the focus, as a user's would, so closing has to work from
        // inside a child too. The window itself is the fallback when nothing has the focus.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : shown,
                        c.key.key(), c.key.keyboardModifiers());
        // Stops waiting as soon as the window is hidden, at most after two seconds. The window is
        // still asked after it closes, so closing must not delete it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !shown->isVisible(); }, 2000));
        // The main window behind it stays.
        EXPECT_TRUE(window().isVisible());
    }
}
