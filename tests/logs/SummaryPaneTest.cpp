/*
 * Drives the log window's summary pane from launch to click: a test prepares scripts, runs and
 * user defaults, starts the window afresh on them with launchSummary(), then reads the notices
 * that the pane shows. Notices are found by title, and their text, severity, links and close
 * buttons are tried as a user would meet them. Scripts recorded under the names pkexec and
 * systemctl give the exit status a test wants and keep the arguments they were called with. State
 * has to be saved or set before the launch, because the pane sums up the runs soon after it.
 */
#include "LogWindowFixture.h"
#include "StandInStatusService.h"

#include "app/base/AppDefaults.h"
#include "app/base/ApplicationIdentity.h"
#include "core/auth/AuthFile.h"
#include "core/ipc/BusNames.h"
#include "core/model/Settings.h"
#include "core/util/Paths.h"
#include "core/util/UserDefaults.h"
#include "logs/summary/RunSummaries.h"
#include "logs/summary/SummaryController.h"
#include "logs/summary/SummarySubItem.h"
#include "support/EventLoopGaps.h"
#include "support/ProcessSignal.h"
#include "support/Screenshots.h"
#include "support/StoppedProcess.h"
#include "widgets/CenteredTextField.h"
#include "widgets/OverlayScrollView.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QToolButton>

#include <csignal>

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::test;

namespace {

// Both are compared whole with a notice's title, so they have to match the pane's wording to the
// letter.
const QString kNotRunning = QStringLiteral("The Vorn Helper is not running");
const QString kReauth = QStringLiteral("Vorn needs to be reauthorized");

class SummaryPane : public LogWindowFixture {
protected:
    void SetUp() override {
        // As the program is, the application says its version.
        QCoreApplication::setApplicationVersion(app::kApplicationVersion);
        // Follows the version, so that whatever the base set-up starts can already read it.
        LogWindowFixture::SetUp();
    }
    void TearDown() override {
        if (!installPrefix.isNull()) {
            // The environment belongs to the process: left set, the variable would send a later
            // test in the same process to this test's folder.
            qunsetenv("VORN_INSTALL_PREFIX");
            (void)auth::setUserHasAuth(QStringLiteral("root"), false);
        }
        LogWindowFixture::TearDown();
    }

    // The application again, with the summary pane, as the next launch finds the store and the
    // user defaults (which `beforeLaunch` may change once the last one has gone).
    void launchSummary(const std::function<void()>& beforeLaunch = {}) {
        tester.reset();
        writer.reset();
        quitDelegate();
        // Runs between the two applications: the old one can't overwrite these changes as it
        // quits, and the new one reads them as it starts. The default is an empty function, which
        // would throw if it were called.
        if (beforeLaunch) beforeLaunch();
        app::ApplicationParts parts = logWindowParts();
        parts.panes.summary = &logs::makeSummaryPane;
        launchWindow(std::move(parts));
        // The runs are summed up on the event loop once the window shows.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !summary().summingUpRuns(); }, 30'000));
    }
    // Looked up afresh on each call, since launchSummary() replaces the window. The cast is to a
    // reference, so a pane of another class throws std::bad_cast instead of passing unnoticed.
    logs::SummaryController& summary() {
        return dynamic_cast<logs::SummaryController&>(window().summaryPane());
    }
    // Keeps the order of subItems(), so comparing the list checks the notices' places as well as
    // their presence.
    QStringList titles() {
        QStringList shown;
        for (const logs::SummarySubItem* item : summary().subItems())
            shown << item->title();
        return shown;
    }
    // Gives the first match when several notices share a title, and nullptr when none has it.
    logs::SummarySubItem* notice(const QString& title) {
        for (logs::SummarySubItem* item : summary().subItems())
            if (item->title() == title) return item;
        return nullptr;
    }
    // Clicks the link of a notice's text, where it is drawn.
    void clickLink(logs::SummarySubItem& item) {
        // The link's place comes from the text's layout, so the window is on screen before that
        // place is asked for.
        window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
        QTextBrowser& text = item.contentText();
        QTextDocument& document = *text.document();
        // A fragment is a stretch of text in one format, so the first one whose format is an
        // anchor is the first link. The function returns after clicking it; later links are left
        // alone.
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
                if (!fragment.fragment().charFormat().isAnchor()) continue;
                QTextCursor cursor(&document);
                // A cursor stands between characters. For a link that starts at position 10,
                // position 11 lies between its first two letters, while 10 would be its very edge,
                // where the click could miss.
                cursor.setPosition(fragment.fragment().position() + 1);
                // cursorRect() answers in the viewport's coordinates, which is why the click goes
                // to the viewport and not to the browser itself.
                const QPoint at = text.cursorRect(cursor).center();
                QTest::mouseClick(text.viewport(), Qt::LeftButton, {}, at);
                return;
            }
        ADD_FAILURE() << "no link in " << item.title().toStdString();
    }
    // The first script uses Stillpass.
    void useStillpass() {
        firstScript().settings()->setValue(u"useMonitorData", true);
        // Saved because the next launch finds the setting in the store, not in this application's
        // memory.
        ASSERT_TRUE(delegate->saveAction().ok());
    }
    // Whether the notice shows up while the event loop runs for a while.
    bool noticeComes(const QString& title, int ms = 20'000) {
        // Returns as soon as the notice is there, so the full time is spent just when it stays
        // away.
        return QTest::qWaitFor([&] { return notice(title) != nullptr; }, ms);
    }
    // An install tree of the test's own whose engine isn't set-uid, and an auth file that lets
    // this user run scripts as root: the authorization needs applying again.
    void breakAuthorization() {
        installPrefix = dir.makeFolder(QStringLiteral("prefix"));
        const QString engine = installPrefix + QStringLiteral("/libexec/vorn/vorn-engine");
        QDir().mkpath(QFileInfo(engine).path());
        QFile file(engine);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        // The engine is an empty file that its owner may execute but that has no set-uid bit:
        // present, yet unable to gain root's rights.
        QFile::setPermissions(engine, QFile::permissions(engine) | QFile::ExeOwner);
        qputenv("VORN_INSTALL_PREFIX", installPrefix.toLocal8Bit());
        ASSERT_TRUE(auth::setUserHasAuth(QStringLiteral("root"), true).ok());
    }

    // Null until breakAuthorization() sets it, which is how TearDown() knows whether there is
    // anything to undo.
    QString installPrefix;
};

} // namespace

TEST_F(SummaryPane, AFirstLaunchWelcomesAndAsksAboutUpdatesOnceWithoutRunSummaries) {
    // A failed run that has no notice in the titles below: with no last launch on record, there is
    // no time since which to sum up.
    writeRun(firstScript(), day(1), model::kRunResultFailed);
    launchSummary([] {
        UserDefaults::standard().removeValue(app::defaultsKey::kLastUiVersion);
        UserDefaults::standard().removeValue(app::defaultsKey::kLastUiRun);
    });
    EXPECT_EQ(titles(), (QStringList{"Welcome to version 6.5.6", "Checking for Updates"}));
    // No release-notes address is set out of the box: the welcome offers no link to nowhere.
    EXPECT_TRUE(notice(QStringLiteral("Welcome to version 6.5.6"))
                    ->contentText()
                    .toPlainText()
                    .trimmed()
                    .isEmpty());
    // No update address is set out of the box, and the notice claims no checks.
    const QString updates =
        notice(QStringLiteral("Checking for Updates"))->contentText().toPlainText();
    // The start and the end of the text are checked apart, which leaves the wording between them
    // free to change.
    EXPECT_TRUE(updates.startsWith(QStringLiteral("No update address is set, so Vorn doesn't "
                                                  "check for new versions.")))
        << updates.toStdString();
    EXPECT_TRUE(updates.endsWith(QStringLiteral("Updates preferences.")));
    // This flag keeps the question from coming back. Tests that want run notices alone set it
    // themselves beforehand.
    EXPECT_TRUE(UserDefaults::standard().boolValue(QStringLiteral("askedAboutUpdateChecking")));
    EXPECT_EQ(summary().mainCaption().text(), QStringLiteral("Vorn Professional\nVersion 6.5.6"));

    // The same version again: neither comes back, and no run ended since.
    launchSummary([] {
        // Two seconds ahead of now, so a run that has ended by this moment can't count as newer
        // than the last launch.
        app::writeLastUiRun(UserDefaults::standard(), QDateTime::currentDateTime().addSecs(2));
    });
    // The version isn't set for this launch: the first one has to have recorded it, or the welcome
    // would be here again.
    EXPECT_EQ(titles(), QStringList());
    EXPECT_EQ(summary().scrollView().messageView()->text(),
              QStringLiteral("Nothing new to report"));
}

// The desktop switches to its dark scheme while the pane is open: a notice's link is drawn in the
// dark scheme's link colour, no longer in the light one's.
TEST_F(SummaryPane, ANoticesLinkTakesTheDarkSchemesColourAfterTheSwitch) {
    launchSummary([] { UserDefaults::standard().removeValue(app::defaultsKey::kLastUiVersion); });
    logs::SummarySubItem* updates = notice(QStringLiteral("Checking for Updates"));
    ASSERT_TRUE(updates);
    window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    QWidget& text = *updates->contentText().viewport();
    // Both colours are fetched before the switch, as the application's palette is about to be
    // replaced.
    const QColor lightLink = QApplication::palette().color(QPalette::Link);
    const QColor darkLink = darkSchemePalette().color(QPalette::Link);
    // Shows that the link is drawn and that its pixels can be found. Without this, the count of
    // zero after the switch would prove nothing.
    EXPECT_GT(pixelsOfColour(text, lightLink), 0);
    {
        // Lives until the closing brace, so it is gone before the screenshots are taken.
        ScopedApplicationPalette dark(darkSchemePalette());
        EXPECT_GT(pixelsOfColour(text, darkLink), 0);
        EXPECT_EQ(pixelsOfColour(text, lightLink), 0);
        EXPECT_TRUE(
            updates->contentText().toPlainText().endsWith(QStringLiteral("Updates preferences.")));
    }
    EXPECT_TRUE(saveLightAndDarkScreenshots(window(), QStringLiteral("summary-pane-links")));
}

TEST_F(SummaryPane, TheWelcomeOffersReleaseNotesOnceTheirAddressIsSet) {
    launchSummary([] {
        UserDefaults::standard().removeValue(app::defaultsKey::kLastUiVersion);
        // Names under .invalid are reserved and don't resolve, so the address can't lead to a real
        // server.
        UserDefaults::standard().setValue(app::defaultsKey::kReleaseNotesURL,
                                          QStringLiteral("https://notes.invalid/6.5.6"));
    });
    const QString welcome = notice(QStringLiteral("Welcome to version 6.5.6"))
                                ->contentText()
                                .toPlainText();
    EXPECT_TRUE(welcome.endsWith(QStringLiteral("(Release notes)"))) << welcome.toStdString();
}

TEST_F(SummaryPane, RunsThatEndedSinceTheLastLaunchAreSummedUpPerScript) {
    // Marks the update question as already asked, so that the titles below are those of run
    // notices alone.
    UserDefaults::standard().setValue(QStringLiteral("askedAboutUpdateChecking"),
                                      QStringLiteral("YES"));
    model::Script& photos = firstScript();
    // The angle brackets are on purpose: put into rich text unescaped, <raw> would be taken for a
    // tag and be lost from the plain text checked below.
    photos.setName(QStringLiteral("Photos <raw>"));
    delegate->newScriptAction();
    model::Script& music = *delegate->currentScript();
    music.setName(QStringLiteral("Music"));
    delegate->newScriptAction();
    // A script without runs, which has to stay out of the titles: three scripts, two notices.
    delegate->currentScript()->setName(QStringLiteral("Idle"));
    ASSERT_TRUE(delegate->saveAction().ok());
    // An hour back leaves room for the runs below, the last of which starts 301 seconds later and
    // so still lies in the past.
    const QDateTime lastRun = QDateTime::currentDateTime().addSecs(-3600);

    // Before the last launch: left out, whatever it was.
    auto* early = writeRun(photos, lastRun.addDays(-1), model::kRunResultFailed);
    // The run began a day before the last launch and now ends a minute before it, so it is old by
    // either time.
    early->setValue(u"endTime", lastRun.addSecs(-60));
    // Since: one done, one crashed, one whose engine is gone (so crashed too).
    writeRun(photos, lastRun.addSecs(60), model::kRunResultCompleted);
    writeRun(photos, lastRun.addSecs(120), model::kRunResultCrashed);
    QProcess gone;
    // The program exits at once and has been waited for, so its id is that of an engine that has
    // gone. A number made up by hand might belong to a running process.
    gone.start(QStringLiteral("true"));
    ASSERT_TRUE(gone.waitForFinished());
    writeRun(photos, lastRun.addSecs(180), model::kRunResultInProgress, {},
             qint32(gone.processId()));
    // Two runs with warnings.
    for (int i = 0; i < 2; ++i)
        writeRun(music, lastRun.addSecs(300 + i), model::kRunResultCompleted)
            ->setEventCounts(4, 1, 0);
    saveWriter();

    launchSummary([&] {
        UserDefaults::standard().setValue(app::defaultsKey::kLastUiVersion,
                                          QStringLiteral("6.5.6"));
        UserDefaults::standard().setValue(app::defaultsKey::kLastUiRun, app::dateText(lastRun));
    });
    ASSERT_EQ(titles(), (QStringList{"\"Photos <raw>\" was unable to complete some runs",
                                     "\"Music\" generated some warnings"}));
    EXPECT_EQ(summary().subItems()[0]->severity(), logs::SummarySubItem::kError);
    // The two are the crashed run and the one whose engine is gone; the completed one makes three.
    // Had the early failure been counted too, this would read three out of four.
    EXPECT_EQ(summary().subItems()[0]->contentText().toPlainText(),
              QStringLiteral("Your script \"Photos <raw>\" was unable to complete on two runs "
                             "(out of three).  Please check the log for details."));
    EXPECT_EQ(summary().subItems()[1]->severity(), logs::SummarySubItem::kWarning);
    EXPECT_EQ(summary().subItems()[1]->contentText().toPlainText(),
              QStringLiteral("Your script \"Music\" ran two times, but generated warnings. "
                             "Please check the log for details."));
}

TEST_F(SummaryPane, ABatchCountsItsOwnRunAndNotThoseOfItsMembers) {
    UserDefaults::standard().setValue(QStringLiteral("askedAboutUpdateChecking"),
                                      QStringLiteral("YES"));
    model::Script& photos = firstScript();
    photos.setName(QStringLiteral("Photos"));
    delegate->newScriptAction();
    model::Script& music = *delegate->currentScript();
    music.setName(QStringLiteral("Music"));
    model::BatchScript* both = addBatchScript({&photos, &music});
    const QDateTime lastRun = QDateTime::currentDateTime().addSecs(-3600);
    // The results are the members' in order: Photos failed, Music completed.
    writeBatchRun(*both, lastRun.addSecs(60),
                  {model::kRunResultFailed, model::kRunResultCompleted});
    launchSummary([&] {
        UserDefaults::standard().setValue(app::defaultsKey::kLastUiVersion,
                                          QCoreApplication::applicationVersion());
        UserDefaults::standard().setValue(app::defaultsKey::kLastUiRun, app::dateText(lastRun));
    });
    // One title in all: Photos has none of its own although its part failed.
    ASSERT_EQ(titles(), QStringList{"\"Both\" was unable to complete a run"});
    // One out of one is the batch's own run. Counting the members' runs with it would have made
    // the total three.
    EXPECT_EQ(summary().subItems()[0]->contentText().toPlainText(),
              QStringLiteral("Your script \"Both\" was unable to complete on one run (out of "
                             "one).  Please check the log for details."));
}

TEST_F(SummaryPane, TheRunNoticeTakesTheFirstRowThatApplies) {
    const struct {
        // In order: runs, warnings, errors, and runs that didn't complete. {12, 3, 2, 1} is thus
        // 12 runs with three warnings and two errors, and its last figure alone decides the
        // notice.
        logs::RunCounts counts;
        // 0 goes with incomplete runs and with errors, 1 with warnings, and 3 with neither.
        int severity;
        const char* title;
        // Small counts are spelled out and larger ones put in digits: the table has "four times"
        // but "11 times", and a single run is "one time".
        const char* text;
    } cases[] = {
        {{1, 0, 0, 1},
         0,
         "\"S\" was unable to complete a run",
         "Your script \"S\" was unable to complete on one run (out of one).  Please check the "
         "log for details."},
        {{12, 3, 2, 1},
         0,
         "\"S\" was unable to complete a run",
         "Your script \"S\" was unable to complete on one run (out of 12).  Please check the log "
         "for details."},
        {{3, 0, 0, 2},
         0,
         "\"S\" was unable to complete some runs",
         "Your script \"S\" was unable to complete on two runs (out of three).  Please check the "
         "log for details."},
        {{1, 5, 1, 0},
         0,
         "\"S\" encountered errors",
         "Your script \"S\" ran one time, but encountered errors. Please check the log for "
         "details."},
        {{4, 0, 7, 0},
         0,
         "\"S\" encountered errors",
         "Your script \"S\" ran four times, but encountered errors. Please check the log for "
         "details."},
        {{1, 2, 0, 0},
         1,
         "\"S\" generated some warnings",
         "Your script \"S\" ran one time, but generated warnings. Please check the log for "
         "details."},
        {{1, 0, 0, 0},
         3,
         "\"S\" is running OK",
         "Your script \"S\" ran one time. No errors or warnings were encountered."},
        {{11, 0, 0, 0},
         3,
         "\"S\" is running OK",
         "Your script \"S\" ran 11 times. No errors or warnings were encountered."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const std::optional<logs::RunSummary> summary =
            logs::runSummary(QStringLiteral("S"), c.counts);
        // Has to stop the test here, since the lines below read the value inside the optional.
        ASSERT_TRUE(summary);
        EXPECT_EQ(summary->severity, c.severity);
        EXPECT_EQ(summary->title, QString::fromLatin1(c.title));
        EXPECT_EQ(summary->text, QString::fromLatin1(c.text));
    }
    // Without a run there is no notice, even where warnings and errors have been counted.
    EXPECT_FALSE(logs::runSummary(QStringLiteral("S"), {0, 3, 3, 0}));
}

TEST_F(SummaryPane, AStillpassScriptWithoutARunningHelperGetsTheNoticeWithItsInstallLink) {
    // pkexec exits with 126 when its dialog is dismissed, so the install that the click asks for
    // changes nothing.
    tools.record(dir, QStringLiteral("pkexec"), "exit 126\n");
    // The status systemctl is-active gives for a unit that isn't active; for an active one it is
    // 0.
    tools.record(dir, QStringLiteral("systemctl"), "exit 3\n");
    useStillpass();

    // Not installed: known at once.
    launchSummary([] { UserDefaults::standard().removeValue(app::defaultsKey::kLastUiVersion); });
    ASSERT_NE(notice(kNotRunning), nullptr);
    EXPECT_EQ(titles().indexOf(kNotRunning), 1) << "after the welcome";
    // With no daemon installed the notice doesn't depend on systemd, so systemctl must not have
    // been run.
    EXPECT_TRUE(tools.recordedCalls(dir, QStringLiteral("systemctl")).isEmpty());
    clickLink(*notice(kNotRunning));
    // The click starts another program, whose call is recorded some time later, so it has to be
    // waited for.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !tools.recordedCalls(dir, QStringLiteral("pkexec")).isEmpty(); }, 20'000));
    EXPECT_EQ(tools.recordedCalls(dir, QStringLiteral("pkexec")).first(),
              (QStringList{paths::daemonExecutable(), QStringLiteral("--install")}));

    // Installed, but its unit isn't active.
    placeInstalledDaemon();
    launchSummary();
    EXPECT_TRUE(noticeComes(kNotRunning));
    // value(0) is an empty list when no call was recorded, so that case fails the comparison
    // instead of reading past the end.
    EXPECT_EQ(tools.recordedCalls(dir, QStringLiteral("systemctl")).value(0),
              (QStringList{"is-active", "org.vorn.vornd.service"}));

    // Active as systemd sees it, but nobody serves the status service.
    tools.record(dir, QStringLiteral("systemctl"), "exit 0\n");
    launchSummary();
    EXPECT_TRUE(noticeComes(kNotRunning));

    // Without a Stillpass script nothing asks for the helper.
    firstScript().settings()->setValue(u"useMonitorData", false);
    ASSERT_TRUE(delegate->saveAction().ok());
    launchSummary();
    // Absence can be shown only by waiting, so the time is cut to a second and a half from the
    // usual 20.
    EXPECT_FALSE(noticeComes(kNotRunning, 1500));
}

TEST_F(SummaryPane, AStoppedStatusServiceGivesNoNoticeAndTheWindowKeepsAnswering) {
    tools.record(dir, QStringLiteral("systemctl"), "exit 0\n");
    useStillpass();
    placeInstalledDaemon();
    StandInStatusService status;
    // Checked before the process is stopped: a service that had not come up yet would be an absent
    // one, which does bring the notice.
    ASSERT_TRUE(status.isReady());
    // A stopped process still exists but answers nothing, so the question runs into its time limit
    // instead of being turned down.
    ASSERT_TRUE(stopProcess(status.pid()));
    // Started ahead of the launch, so that a wait during the launch counts as well.
    EventLoopGaps gaps;
    launchSummary();
    // Past the status question's second: its silence is no news.
    QTest::qWait(2500);
    gaps.stop();
    EXPECT_EQ(notice(kNotRunning), nullptr);
    EXPECT_EQ(notice(QStringLiteral("The Vorn Helper needs to be updated")), nullptr);
    // A call that blocked for the question's whole second would leave a gap of about 1000 ms,
    // twice this limit; shorter delays of a busy machine stay below it.
    EXPECT_LT(gaps.longestMs(), 500) << "the window waited on the stopped daemon";
}

TEST_F(SummaryPane, TheRepairNoticeGoesOnlyOnceTheRepairHasTakenHold) {
    breakAuthorization();
    const struct {
        const char* what;
        // Body of the script run in place of pkexec. Its $1 is the first argument, the engine's
        // path, so chmod 4755 puts the set-uid bit on the file the pane then looks at.
        QByteArray pkexec;
        bool goes;
    } cases[] = {
        {"the engine made set-uid root", "chmod 4755 \"$1\"\nexit 0\n", true},
        {"pkexec ended well but nothing changed", "exit 0\n", false},
        {"the administrator refused", "exit 127\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString engine = paths::engineExecutable();
        // The first case leaves the set-uid bit on the engine. It is taken off again here, or the
        // next launch would find nothing to repair.
        QFile::setPermissions(engine, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Calls add up in this file, so one left from the case before would end the wait below
        // before the link had any effect.
        QFile::remove(dir.filePath(QStringLiteral("pkexec.calls")));
        tools.record(dir, QStringLiteral("pkexec"), c.pkexec);
        launchSummary();
        ASSERT_NE(notice(kReauth), nullptr);
        clickLink(*notice(kReauth));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !tools.recordedCalls(dir, QStringLiteral("pkexec")).isEmpty(); }, 20'000));
        // The first two arguments are compared; what follows them is left open.
        EXPECT_EQ(tools.recordedCalls(dir, QStringLiteral("pkexec")).first().mid(0, 2),
                  (QStringList{engine, QStringLiteral("--setUserHasAuth")}));
        if (c.goes) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return notice(kReauth) == nullptr; }, 20'000));
        } else {
            // A notice that stays gives nothing to wait for, so half a second is allowed for a
            // wrong removal to show itself.
            QTest::qWait(500);
            EXPECT_NE(notice(kReauth), nullptr);
        }
    }
}

TEST_F(SummaryPane, ClosedNoticesGoAndAnEmptyListSaysSo) {
    launchSummary();
    // The window has to be shown for the close buttons to be clicked and for isVisible() at the
    // end to be true.
    window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    summary().addItem(0, kNotRunning, QStringLiteral("first"));
    summary().addItem(0, kNotRunning, QStringLiteral("second"));
    summary().removeUpdateHelperWarning();
    // Two notices were added under one title and one remains, the later of them.
    ASSERT_EQ(titles().count(kNotRunning), 1);
    EXPECT_EQ(notice(kNotRunning)->contentText().toPlainText(), QStringLiteral("second"));

    while (!summary().subItems().isEmpty()) {
        const qsizetype before = summary().subItems().size();
        QTest::mouseClick(&summary().subItems().first()->closeButton(), Qt::LeftButton);
        // The notice has to be gone as soon as the click returns. Stopping here also ends the
        // loop, which would otherwise go on for good over a button that does nothing.
        ASSERT_EQ(summary().subItems().size(), before - 1);
    }
    EXPECT_EQ(summary().scrollView().messageView()->text(),
              QStringLiteral("Nothing new to report"));
    EXPECT_TRUE(summary().scrollView().messageView()->isVisible());
}

// The pane with a notice of each kind, for review.
TEST_F(SummaryPane, Screenshot) {
    breakAuthorization();
    useStillpass();
    model::Script& photos = firstScript();
    photos.setName(QStringLiteral("Photos to backup disk"));
    ASSERT_TRUE(delegate->saveAction().ok());
    const QDateTime lastRun = QDateTime::currentDateTime().addSecs(-3600);
    // Two completed runs since the last launch, to bring up the notice of a script that is running
    // OK.
    writeRun(photos, lastRun.addSecs(60), model::kRunResultCompleted);
    writeRun(photos, lastRun.addSecs(120), model::kRunResultCompleted);
    launchSummary([&] {
        UserDefaults::standard().setValue(app::defaultsKey::kLastUiRun, app::dateText(lastRun));
        UserDefaults::standard().removeValue(app::defaultsKey::kLastUiVersion);
    });
    // A fixed size keeps pictures from different runs comparable.
    window().resize(1040, 660);
    window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    QTest::qWait(50);
    // The test needs VORN_BUILD_DIR to be set, as the folder's path is built from it.
    const QString folder = qEnvironmentVariable("VORN_BUILD_DIR") + QStringLiteral("/screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/summary-pane.png");
    EXPECT_TRUE(window().grab().save(path)) << path.toStdString();
}
