/*
 * Feeds vornpro links to the application delegate and checks what each leads to: a settings pane,
 * a help page, a web page, a program run through pkexec, or nothing at all. Links are handed over
 * as the application's own, as coming from outside, through QDesktopServices, and as the argument
 * of a second process; from outside, only panes and help may open. The effects are read from the
 * settings window, the files opened, the alerts, the recorded pkexec calls and the delegate's
 * repairedAuthorization signal. The tests that change stored authorizations need root and are
 * skipped without it.
 */
#include "FileOpenings.h"
#include "PrefsFixture.h"

#include "app/base/AppDefaults.h"
#include "app/base/HelpBook.h"
#include "app/base/LoginName.h"
#include "app/startup/InternalURL.h"
#include "core/auth/AuthFile.h"
#include "core/util/Paths.h"
#include "core/util/UserDefaults.h"
#include "support/Programs.h"
#include "support/Skip.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMainWindow>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using namespace vorn;
using namespace vorn::test;
using Pane = app::PrefsController::Pane;

namespace {

class InternalURL : public PrefsFixture {
protected:
    // What a link did: the pane it showed, the help page it opened; nothing is empty.
    QString effectOf(const QString& link, bool fromOutside = false) {
        // Both traces of an earlier link are wiped first, so whatever is found below was caused by
        // this one. The result is read as soon as the handler returns, so panes and pages have to
        // open within the call.
        prefs().prefsWindow()->hide();
        files.opened.clear();
        const QUrl url(link);
        if (fromOutside)
            delegate->handleURLFromOutside(url);
        else
            delegate->handleInternalURL(url);
        // An opened page is looked for first, so a link that opened a page and a pane too would be
        // reported as help.
        if (!files.opened.isEmpty()) return QStringLiteral("help ") + files.opened.join(u' ');
        // Visibility decides, because the current pane keeps its last value while the window is
        // hidden.
        if (!prefs().prefsWindow()->isVisible()) return {};
        switch (prefs().currentPane()) {
        case Pane::General:
            return QStringLiteral("general");
        case Pane::Helper:
            return QStringLiteral("helper");
        case Pane::Security:
            return QStringLiteral("security");
        case Pane::Updates:
            return QStringLiteral("updates");
        }
        return {};
    }
    // Builds the text effectOf gives for an opened page: the anchor stillpassreqs becomes "help ",
    // the book's folder and "/stillpassreqs.html".
    static QString helpPage(const QString& anchor) {
        return QStringLiteral("help ") + app::helpBookFolder() + QLatin1Char('/') + anchor +
               QStringLiteral(".html");
    }

    // Collects the opened files for as long as the fixture lives; effectOf empties it before each
    // link.
    FileOpenings files;
};

} // namespace

TEST_F(InternalURL, EachLinkOpensItsPaneOrHelpPageAndAnythingElseNothing) {
    // Each row pairs a link with the text effectOf must return, where an empty one means neither a
    // page nor a window. An unknown pane falls back to the general one, while an unknown anchor
    // opens nothing. The bare prefs row follows the updates row, so "general" there is a real
    // switch and not the pane left over. In the encoded anchors %2F stands for a slash and %2e for
    // a dot, so they must be refused just like the plain spellings.
    const struct {
        const char* link;
        QString effect;
    } cases[] = {
        {"vornpro://prefs/general", QStringLiteral("general")},
        {"vornpro://prefs/helper", QStringLiteral("helper")},
        {"vornpro://prefs/security", QStringLiteral("security")},
        {"vornpro://prefs/updates", QStringLiteral("updates")},
        {"vornpro://prefs", QStringLiteral("general")},
        {"vornpro://prefs/elsewhere", QStringLiteral("general")},
        {"vornpro://helperPrefs", QStringLiteral("helper")},
        {"vornpro://securityPrefs", QStringLiteral("security")},
        {"vornpro://help/stillpassreqs", helpPage(QStringLiteral("stillpassreqs"))},
        {"vornpro://help/file-not_found2", {}}, // a plain anchor without a page: only logged
        // Anchors that would reach elsewhere as a file's name.
        {"vornpro://help/../x", {}},
        {"vornpro://help/a.b", {}},
        {"vornpro://help/a%2Fb", {}},
        {"vornpro://help/a%2e%2e", {}},
        {"vornpro://help/a/b", {}},
        {"vornpro://help/", {}},
        {"vornpro://help", {}},
        // Unknown commands and other schemes.
        {"vornpro://nosuchcommand", {}},
        {"vornpro://", {}},
        {"vornpros://prefs/general", {}},
        {"https://vorn.example/prefs/general", {}},
        {"file:///etc/passwd", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(effectOf(QString::fromLatin1(c.link)), c.effect);
    }
    // The table compares only the page's name; this shows that the page itself is on disk.
    EXPECT_TRUE(QFileInfo::exists(app::helpBookFolder() + QStringLiteral("/stillpassreqs.html")));
}

TEST_F(InternalURL, TheApplicationsOwnLinksOpenWithoutLeavingTheProcess) {
    // A label's or a text view's link goes through QDesktopServices, which hands the
    // application's scheme straight back to it.
    prefs().prefsWindow()->hide();
    // Qt calls a registered scheme handler within openUrl, so the pane can be checked at once
    // without waiting.
    EXPECT_TRUE(QDesktopServices::openUrl(QUrl(QStringLiteral("vornpro://prefs/security"))));
    EXPECT_TRUE(prefs().prefsWindow()->isVisible());
    EXPECT_EQ(prefs().currentPane(), Pane::Security);
}

TEST_F(InternalURL, FromOutsideOnlyPanesAndHelpOpenAndNothingRunsAsRoot) {
    // The user's authorization is on record, so a repair would have something to apply.
    VORN_SKIP_UNLESS_ROOT();
    ASSERT_TRUE(auth::setUserHasAuth(app::loginName(), true).ok());
    // Watches for the announcement of a repair, which must not come for any link below.
    QSignalSpy repaired(delegate.get(), &app::VornAppDelegate::repairedAuthorization);

    EXPECT_EQ(effectOf(QStringLiteral("vornpro://prefs/updates"), true), QStringLiteral("updates"));
    EXPECT_EQ(effectOf(QStringLiteral("vornpro://securityPrefs"), true),
              QStringLiteral("security"));
    EXPECT_EQ(effectOf(QStringLiteral("vornpro://help/stillpassreqs"), true),
              helpPage(QStringLiteral("stillpassreqs")));
    EXPECT_EQ(effectOf(QStringLiteral("vornpro://help/../x"), true), QString());
    // Repair, reinstall and release notes do act when the application itself follows them, as the
    // tests below show; here they have to do nothing. The upper-case spelling matters because QUrl
    // turns a host into lower case, so it names the same command.
    for (const char* link :
         {"vornpro://reinstallHelper", "vornpro://repairAuthorization",
          "vornpro://REPAIRAUTHORIZATION", "vornpro://updater", "vornpro://releaseNotes"})
        EXPECT_EQ(effectOf(QString::fromLatin1(link), true), QString()) << link;
    // Nothing signals that something did not happen, so a short pause gives a wrongly started
    // program time to show among the recorded calls.
    QTest::qWait(200);
    EXPECT_TRUE(pkexecCalls().isEmpty());
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_TRUE(repaired.isEmpty());
}

TEST_F(InternalURL, RepairingTheAuthorizationAppliesAgainWhatTheAuthFileHolds) {
    VORN_SKIP_UNLESS_ROOT();
    const QString me = app::loginName();
    const QString engine = paths::engineExecutable();
    // Counts the announcements over the whole test; the last check relies on that total.
    QSignalSpy repaired(delegate.get(), &app::VornAppDelegate::repairedAuthorization);
    const QUrl repair(QStringLiteral("vornpro://repairAuthorization"));

    // Nobody authorized: nothing runs and nothing is announced.
    delegate->handleInternalURL(repair);
    QTest::qWait(200);
    EXPECT_TRUE(pkexecCalls().isEmpty());
    EXPECT_TRUE(repaired.isEmpty());

    // The user's own grant, again through the real engine.
    ASSERT_TRUE(auth::setUserHasAuth(me, true).ok());
    delegate->handleInternalURL(repair);
    // The spy's wait only notices signals emitted after it is called, so the repair has to finish
    // after handleInternalURL has returned. The limit is generous because a real program runs
    // here.
    ASSERT_TRUE(repaired.wait(60000));
    // The latest call has to be the engine with the option, the user's name and "1" for granted.
    EXPECT_EQ(pkexecCalls().constLast(),
              (QStringList{engine, QStringLiteral("--setUserHasAuth"), me, QStringLiteral("1")}));
    EXPECT_TRUE(auth::userHasAuth(me));

    // The switch for all users, under which the user counts as authorized too: only the switch
    // is applied again, so no grant of the user's own outlives it.
    ASSERT_TRUE(auth::setUserHasAuth(me, false).ok());
    // With the user's own grant withdrawn just before, this switch is now the only thing that
    // authorizes them.
    ASSERT_TRUE(auth::setAllUsersHaveAuth(true).ok());
    delegate->handleInternalURL(repair);
    ASSERT_TRUE(repaired.wait(60000));
    EXPECT_EQ(pkexecCalls().constLast(),
              (QStringList{engine, QStringLiteral("--setAllUsersHaveAuth"), QStringLiteral("1")}));
    // While the switch is on, the user counts as authorized whether or not the repair also wrote a
    // personal grant. Turning it off makes the difference visible.
    ASSERT_TRUE(auth::setAllUsersHaveAuth(false).ok());
    EXPECT_FALSE(auth::userHasAuth(me));
    // The grant is put back so that the next repair has something to apply. Without it nothing
    // would run, as in the first step, and the prompt would never be reached.
    ASSERT_TRUE(auth::setUserHasAuth(me, true).ok());

    // A refused prompt announces nothing.
    standInPkexec({}, 126);
    delegate->handleInternalURL(repair);
    // The third call is the refused one: the user's grant and the switch for all users made the
    // first two, and the repair with nobody authorized made none.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pkexecCalls().size() == 3; }, 10000));
    QTest::qWait(200);
    // Still the two announcements of the repairs that went through.
    EXPECT_EQ(repaired.size(), 2);
}

TEST_F(InternalURL, ReinstallingTheHelperIsTheHelperPanesInstall) {
    // The refusal ends the installation in an alert, which gives the test something to wait for
    // and leaves nothing installed.
    standInPkexec({}, 126);
    delegate->handleInternalURL(QUrl(QStringLiteral("vornpro://reinstallHelper")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts.shown.empty(); }, 10000));
    EXPECT_EQ(alerts.titles(), QStringList{QStringLiteral("Helper installation failed")});
    // Comparing the complete list shows that the link runs the daemon's own install option once
    // and nothing besides.
    const QList<QStringList> expected{{paths::daemonExecutable(), QStringLiteral("--install")}};
    EXPECT_EQ(pkexecCalls(), expected);
}

TEST_F(InternalURL, TheReleaseNotesOpenInTheBrowser) {
    tools.record(toolDir, QStringLiteral("xdg-open"));
    UserDefaults::standard().setValue(app::defaultsKey::kReleaseNotesURL,
                                      QStringLiteral("https://vorn.example/pro/releasenotes"));
    delegate->handleInternalURL(QUrl(QStringLiteral("vornpro://releaseNotes")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !tools.recordedCalls(toolDir, QStringLiteral("xdg-open")).isEmpty(); },
        10000));
    // One call with one argument: the configured address, opened a single time.
    const QList<QStringList> expected{{QStringLiteral("https://vorn.example/pro/releasenotes")}};
    EXPECT_EQ(tools.recordedCalls(toolDir, QStringLiteral("xdg-open")), expected);
}

TEST_F(InternalURL, ALinkGivenToASecondStartReachesTheFirstWhichOpensOnlyPanesAndHelpFromIt) {
    VORN_SKIP_UNLESS_ROOT();
    ASSERT_TRUE(auth::setUserHasAuth(app::loginName(), true).ok());
    // Both starts share one pair of private data and config folders, which keeps them off the
    // settings of whoever runs the tests. Declared before the processes, the folder is destroyed
    // after them.
    TempDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));

    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(builtProgram(QStringLiteral("vorn-pro")), {});
    // The first tells the daemon where it is once it has launched and follows links.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !monitor->argumentsOf(QStringLiteral("registerAppLocation")).isEmpty(); },
        60000))
        << first.readAllStandardError().toStdString();

    QByteArray firstLog;
    // Two links that must be ignored, then one that may open. Each start has to end before the
    // next begins, which keeps them in this order.
    for (const char* link :
         {"vornpro://reinstallHelper", "vornpro://repairAuthorization", "vornpro://prefs/helper"}) {
        SCOPED_TRACE(link);
        QProcess second;
        second.setProcessEnvironment(environment);
        second.setProcessChannelMode(QProcess::MergedChannels);
        second.start(builtProgram(QStringLiteral("vorn-pro")), {QString::fromLatin1(link)});
        // A start with a link has to end by itself with exit code 0, leaving the first process as
        // the only one running.
        ASSERT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 60000));
        EXPECT_EQ(second.exitCode(), 0) << second.readAll().toStdString();
    }
    // The words the first process logs for a link it ignores; two of the three links should
    // produce them.
    const QByteArray ignored = "from outside the application";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Each read takes only what is new, so the pieces are joined before counting. That
            // also finds a phrase split between two reads.
            firstLog += first.readAllStandardError();
            return firstLog.count(ignored) >= 2;
        },
        10000))
        << firstLog.toStdString();
    // The names are in lower case because QUrl stores a host that way: reinstallHelper is logged
    // as reinstallhelper.
    EXPECT_TRUE(firstLog.contains("vornpro://reinstallhelper"));
    EXPECT_TRUE(firstLog.contains("vornpro://repairauthorization"));
    EXPECT_FALSE(firstLog.contains("vornpro://prefs/helper")) << "the pane opens";
    EXPECT_TRUE(pkexecCalls().isEmpty());

    // The first process would go on running, so it is ended here, and the wait sees it gone before
    // its folders are removed.
    first.kill();
    first.waitForFinished();
}
