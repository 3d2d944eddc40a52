/*
 * Drives the Help menu of a launched main window and checks the entries it offers, the pages and
 * sites they open, its two text windows and the update check. The fixture launches the window
 * before each test, finds entries by their title and reads back the recorded calls of xdg-open.
 * Addresses are written to the user defaults while the window is already up, so the tests also
 * show that a changed address takes effect without a restart.
 */
#include "FileOpenings.h"
#include "MainWindowTestSupport.h"

#include "app/base/AppDefaults.h"
#include "app/base/HelpBook.h"
#include "app/updates/HelpMenuController.h"
#include "app/updates/TextDocumentWindow.h"
#include "core/util/UserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTextBrowser>

using namespace vorn;
using namespace vorn::test;

namespace {

class HelpMenu : public MainWindowFixture {
protected:
    // A fatal failure here keeps the test body from running, so the tests can go through help()
    // without checking the pointer again.
    void SetUp() override {
        MainWindowFixture::SetUp();
        launchWindow();
        ASSERT_NE(delegate->helpMenu(), nullptr);
    }
    app::HelpMenuController& help() { return *delegate->helpMenu(); }
    // Looks through all the menu's actions by exact title, hidden ones included, so a test can
    // trigger an entry without opening the menu first. ADD_FAILURE records the missing title but
    // does not stop the test, so the caller still gets a null.
    QAction* item(const QString& title) {
        for (QAction* action : help().menu()->actions())
            if (action->text() == title) return action;
        ADD_FAILURE() << "no item " << title.toStdString();
        return nullptr;
    }
    // Polls for up to ten seconds, since the opener's call may be recorded after the trigger has
    // returned. The whole list comes back, not just the newest call, so comparing it also catches
    // a call too many.
    QList<QStringList> openedAddresses(qsizetype expected) {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return tools.recordedCalls(dir, QStringLiteral("xdg-open")).size() >= expected; },
            10000));
        return tools.recordedCalls(dir, QStringLiteral("xdg-open"));
    }
};

} // namespace

TEST_F(HelpMenu, OutOfTheBoxTheMenuOffersTheBookAndNoSiteThatDoesNotExist) {
    EXPECT_TRUE(window().menuBar()->actions().contains(help().menu()->menuAction()));
    // What a person sees opening the menu.
    const auto shownTitles = [&] {
        // The menu is really popped up instead of being read while closed, because which entries
        // are visible is settled when it opens. Hidden entries and separators are left out of the
        // titles.
        QMenu& menu = *help().menu();
        menu.popup(window().mapToGlobal(QPoint(40, 40)));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&menu));
        QStringList titles;
        for (QAction* action : menu.actions())
            if (action->isVisible() && !action->isSeparator()) titles << action->text();
        return titles;
    };
    EXPECT_EQ(shownTitles(),
              (QStringList{"Vorn Help", "License", "Acknowledgments", "Check for Updates..."}));
    // The picture is taken while the menu is still open from the check above.
    const QString folder = qEnvironmentVariable("VORN_BUILD_DIR") + QStringLiteral("/screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(help().menu()->grab().save(folder + QStringLiteral("/help-menu.png")));

    // The book opens from the menu by the keyboard, from its installed index.
    FileOpenings desktop;
    // The menu opens with no entry selected, so Down moves to the first one, Vorn Help, and Return
    // triggers it.
    QTest::keyClick(help().menu(), Qt::Key_Down);
    QTest::keyClick(help().menu(), Qt::Key_Return);
    // Fatal, because first() on the next line needs a list that is not empty.
    ASSERT_EQ(desktop.opened, QStringList{app::helpIndexPage()});
    EXPECT_TRUE(QFileInfo(desktop.opened.first()).isFile());
    EXPECT_EQ(item(QStringLiteral("Vorn Help"))->shortcut(),
              QKeySequence(QKeySequence::HelpContents));

    // A site set later shows its item the next time the menu opens; one that the browser
    // wouldn't open stays hidden.
    help().menu()->hide();
    // Only the support and release notes addresses earn an entry, which takes the menu from four
    // titles to six. The order is the menu's own: Release Notes comes before Vorn Support although
    // its address is set second.
    UserDefaults::standard().setValue(app::defaultsKey::kSupportURL,
                                      QStringLiteral("https://help.vorn.example/contact"));
    UserDefaults::standard().setValue(app::defaultsKey::kReleaseNotesURL,
                                      QStringLiteral("https://vorn.example/notes"));
    UserDefaults::standard().setValue(app::defaultsKey::kFaqURL, QStringLiteral("javascript:x"));
    EXPECT_EQ(shownTitles(), (QStringList{"Vorn Help", "Release Notes", "Vorn Support", "License",
                                          "Acknowledgments", "Check for Updates..."}));
    help().menu()->hide();
}

TEST_F(HelpMenu, TheLinksOpenTheConfiguredAddressesInTheBrowser) {
    // Recording starts before the first trigger, so the first link is among the calls counted.
    tools.record(dir, QStringLiteral("xdg-open"));
    struct Case {
        QString item;
        QString key;
        QString address;
    };
    // The addresses include plain paths, a query and a local file, and each has to reach the
    // opener unchanged as its single argument.
    const QList<Case> cases = {
        {QStringLiteral("Release Notes"), app::defaultsKey::kReleaseNotesURL,
         QStringLiteral("https://vorn.example/notes/7.0")},
        {QStringLiteral("Vorn Forums"), app::defaultsKey::kForumsURL,
         QStringLiteral("https://forums.vorn.example/board")},
        {QStringLiteral("Vorn Support"), app::defaultsKey::kSupportURL,
         QStringLiteral("https://help.vorn.example/contact?from=app")},
        {QStringLiteral("Frequently Asked Questions"), app::defaultsKey::kFaqURL,
         QStringLiteral("file:///usr/share/doc/vorn/faq.html")},
        {QStringLiteral("Report a Bug..."), app::defaultsKey::kReportBugURL,
         QStringLiteral("https://bugs.vorn.example/new")},
    };
    QList<QStringList> expected;
    for (const Case& c : cases) {
        // The menu is not opened between setting the address and triggering the entry, so the
        // handler has to work with the value stored at that moment.
        UserDefaults::standard().setValue(c.key, c.address);
        QAction* action = item(c.item);
        ASSERT_NE(action, nullptr);
        action->trigger();
        // The expected list grows with each round: after the third case it holds three calls of
        // one argument, in the order of the cases.
        expected << QStringList{c.address};
        EXPECT_EQ(openedAddresses(expected.size()), expected) << c.item.toStdString();
    }

    // An address that is no web page or file is not handed to the opener.
    UserDefaults::standard().setValue(app::defaultsKey::kForumsURL,
                                      QStringLiteral("javascript:alert(1)"));
    help().vornForumsLink();
    UserDefaults::standard().setValue(app::defaultsKey::kForumsURL, QString());
    help().vornForumsLink();
    // A refused link leaves nothing to wait for, so a good one follows as a marker. The support
    // address from the loop is still set, which makes it the sixth call; had either forum address
    // gone through, the list would differ from the expected one.
    help().vornSupportLink();
    expected << QStringList{cases[2].address};
    EXPECT_EQ(openedAddresses(expected.size()), expected);
}

TEST_F(HelpMenu, TheLicenceWindowIsCentredOnceAndKeepsItsPlaceWhenShownAgain) {
    item(QStringLiteral("License"))->trigger();
    app::TextDocumentWindow* licence = help().licenseWindow();
    ASSERT_NE(licence, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(licence));
    EXPECT_EQ(licence->windowTitle(), QStringLiteral("License"));
    EXPECT_TRUE(licence->textView().toPlainText().contains(QStringLiteral("WITHOUT WARRANTY")));
    // The available geometry leaves out the space taken by desktop panels.
    const QRect screen = licence->screen()->availableGeometry();
    // The Manhattan length adds the horizontal and vertical distances: 4 across and 5 down gives 9
    // and passes, 6 and 5 gives 11 and fails.
    EXPECT_LE((licence->frameGeometry().center() - screen.center()).manhattanLength(), 10)
        << "within the frame's margins";

    const QString folder = qEnvironmentVariable("VORN_BUILD_DIR") + QStringLiteral("/screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(licence->grab().save(folder + QStringLiteral("/licence-window.png")));

    // The user moves it and clears the view; showing it again reloads the text in place.
    const QPoint moved = licence->pos() + QPoint(-60, 40);
    licence->move(moved);
    licence->textView().clear();
    help().showLicenseAction();
    // The same object has to come back: a second request reuses the open window and does not put
    // another beside it.
    EXPECT_EQ(help().licenseWindow(), licence);
    EXPECT_EQ(licence->pos(), moved);
    EXPECT_TRUE(licence->textView().toPlainText().contains(QStringLiteral("WITHOUT WARRANTY")));

    // Closed and shown again, it is centred again.
    licence->close();
    // The pointer is still used after the close, so the test relies on closing only hiding the
    // window, not deleting it.
    help().showLicenseAction();
    EXPECT_LE((licence->frameGeometry().center() - screen.center()).manhattanLength(), 10)
        << "within the frame's margins";

    item(QStringLiteral("Acknowledgments"))->trigger();
    ASSERT_NE(help().acknowledgmentsWindow(), nullptr);
    EXPECT_NE(help().acknowledgmentsWindow(), licence);
    EXPECT_EQ(help().acknowledgmentsWindow()->windowTitle(), QStringLiteral("Acknowledgments"));
    EXPECT_TRUE(help().acknowledgmentsWindow()->textView().toPlainText().contains(
        QStringLiteral("SQLite")));
}

TEST_F(HelpMenu, CheckForUpdatesIsTheUsersOwnCheck) {
    // With no feed address the check ends in an alert before any download. The titles are read
    // right after the trigger, so the alert has to come up within it.
    UserDefaults::standard().setValue(app::defaultsKey::kFeedURL, QString());
    item(QStringLiteral("Check for Updates..."))->trigger();
    EXPECT_EQ(alerts.titles(), QStringList{QStringLiteral("Update Error!")});
    // Fatal, because front() must not be called on an empty container.
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_TRUE(alerts.shown.front().text.startsWith(QStringLiteral("No update address is set.")))
        << alerts.shown.front().text.toStdString();
}
