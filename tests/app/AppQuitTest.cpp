#include "AppTestSupport.h"

#include "app/base/AppDefaults.h"
#include "app/prefs/PrefsController.h"
#include "app/window/MainCommands.h"
#include "app/window/WindowBounds.h"
#include "core/model/RunScript.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"
#include "core/util/UserDefaults.h"
#include "support/LogCapture.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QMainWindow>
#include <QTimer>
#include <QWidget>

using namespace vorn;
using namespace vorn::test;

namespace {

using Reply = app::VornStdAppDelegate::TerminateReply;

struct AppQuit : AppFixture {
    store::ObjectContext& context() { return *delegate->managedObjectContext(); }
    void renameTheScript(const QString& name) {
        auto scripts = context().fetch(QStringLiteral("RunScript"));
        ASSERT_TRUE(scripts && !scripts->isEmpty());
        scripts->first()->setValue(u"name", name);
    }
    // Any failure on the way gives an empty string, which matches none of the names the tests
    // expect.
    QString storedScriptName() {
        auto store = store::ObjectStore::open(storePath(), delegate->managedObjectModel(),
                                              store::OpenMode::ReadOnly);
        // A store that didn't open passes its error on as the context's result, so the one check
        // below covers both failures.
        auto other = store ? store::ObjectContext::create(*store)
                           : Result<std::unique_ptr<store::ObjectContext>>(store.error());
        if (!other) return {};
        auto scripts = (*other)->fetch(QStringLiteral("RunScript"));
        return scripts && !scripts->isEmpty() ? scripts->first()->value(u"name").toString()
                                              : QString();
    }
};

} // namespace

TEST_F(AppQuit, QuittingWhileAScriptIsActiveIsRefused) {
    ASSERT_TRUE(launch());
    StandInQueue queue(true);
    delegate->setRunQueue(&queue);
    renameTheScript(QStringLiteral("Unsaved"));

    EXPECT_EQ(delegate->applicationShouldTerminate(), Reply::Cancel);
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown.front().title, QStringLiteral("Can't quit while a script is active."));
    EXPECT_EQ(alerts.shown.front().text,
              QStringLiteral("Please cancel the script or allow it to finish first."));
    // A refused quit leaves things as they were: the queue isn't cleared and the new name is still
    // unsaved.
    EXPECT_EQ(queue.cleared, 0);
    EXPECT_TRUE(context().hasChanges());

    // Closing the main window is quitting: refused the same way.
    ASSERT_NE(delegate->window(), nullptr);
    EXPECT_FALSE(delegate->window()->close());
    EXPECT_TRUE(delegate->window()->isVisible());
}

TEST_F(AppQuit, QuittingClearsTheQueueKeepsTheWindowsStateAndSaves) {
    ASSERT_TRUE(launch());
    StandInQueue queue(false);
    delegate->setRunQueue(&queue);
    // A size and a place that the second launch below has to bring back.
    delegate->window()->setGeometry(140, 120, 820, 560);
    renameTheScript(QStringLiteral("Photos"));
    const QDateTime quitTime = QDateTime::currentDateTime();

    EXPECT_EQ(delegate->applicationShouldTerminate(), Reply::Now);
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_EQ(queue.cleared, 1);
    EXPECT_EQ(storedScriptName(), QStringLiteral("Photos"));
    UserDefaults& defaults = UserDefaults::standard();
    EXPECT_EQ(defaults.stringValue(app::defaultsKey::kLastUiVersion),
              QCoreApplication::applicationVersion());
    const auto lastRun = app::dateFromText(defaults.stringValue(app::defaultsKey::kLastUiRun));
    ASSERT_TRUE(lastRun.has_value());
    // The time is read back from text, which may have lost its fraction of a second, so the bound
    // is 9 and not 10. A quit at 12:00:00.7 kept as 12:00:10 is only 9.3 s ahead.
    EXPECT_GE(*lastRun, quitTime.addSecs(9)) << "the quit counts 10 s ahead";
    const QByteArray bounds = defaults.value(app::defaultsKey::kMainWindowBounds).toByteArray();
    EXPECT_EQ(bounds, delegate->window()->saveGeometry());

    // The next launch puts the window back where it was.
    quitDelegate();
    ASSERT_TRUE(launch());
    EXPECT_EQ(delegate->window()->size(), QSize(820, 560));
    EXPECT_EQ(delegate->window()->geometry().topLeft(), QPoint(140, 120));
}

// Closing the main window used to be all that Quit did: with another window of the application
// still open, the application went on running with no main window to quit it from.
TEST_F(AppQuit, QuitEndsTheApplicationWhileAnotherOfItsWindowsIsOpen) {
    const struct {
        bool busy;
        bool ends;
    } cases[] = {{false, true}, {true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.busy ? "a script active" : "idle");
        ASSERT_TRUE(launch());
        StandInQueue queue(c.busy);
        delegate->setRunQueue(&queue);
        delegate->showPrefsWindow();
        QMainWindow* prefs = delegate->prefs().prefsWindow();
        ASSERT_TRUE(prefs && prefs->isVisible());

        // Chosen from the running application's menu; the event loop's end is what is looked
        // at, the bound only stops a hang.
        constexpr int kStillRunning = 2;
        // Posted so that it runs once exec has started: Quit has to end a loop that is already
        // turning.
        QTimer::singleShot(0, delegate.get(), [this] {
            delegate->commands()->menuItem(app::Command::Quit)->trigger();
        });
        // If the quit should go through, this is a limit of a minute that isn't reached. If it
        // should be refused, it is posted right behind the Quit command and ends the loop that the
        // refusal left running. So exec gives 0 for a quit and 2 for a refusal.
        QTimer::singleShot(c.ends ? 60'000 : 0, qApp, [] { QApplication::exit(kStillRunning); });
        const int exitCode = QApplication::exec();

        EXPECT_EQ(exitCode == 0, c.ends);
        EXPECT_EQ(prefs->isVisible(), !c.ends);
        EXPECT_EQ(delegate->window()->isVisible(), !c.ends);
        EXPECT_EQ(alerts.shown.size(), c.busy ? 1u : 0u);
        // The number of alerts is checked for each turn by itself.
        alerts.shown.clear();
        // The delegate goes before the queue it was given leaves scope at the end of this turn,
        // and the next turn launches anew.
        quitDelegate();
    }
}

TEST_F(AppQuit, AWindowAtWorkThatRefusesToCloseKeepsTheApplicationUntilItCloses) {
    // Stands for the decryption window while it writes into the user's folder.
    class Busy : public QWidget {
    public:
        bool working = true;

    protected:
        // A close event that isn't accepted leaves the window open, so close() has no effect while
        // working is true.
        void closeEvent(QCloseEvent* event) override { event->setAccepted(!working); }
    };
    ASSERT_TRUE(launch());
    StandInQueue queue(false);
    delegate->setRunQueue(&queue);
    Busy busy;
    busy.show();

    constexpr int kStillRunning = 2;
    QTimer::singleShot(0, delegate.get(),
                       [this] { delegate->commands()->menuItem(app::Command::Quit)->trigger(); });
    // Quit gets half a second to take effect. If exec returns this code, nothing ended the loop
    // before that.
    QTimer::singleShot(500, qApp, [] { QApplication::exit(kStillRunning); });
    EXPECT_EQ(QApplication::exec(), kStillRunning);
    EXPECT_TRUE(busy.isVisible());

    // Once its work is done and it closes, nothing is left open.
    busy.working = false;
    // Quit isn't chosen a second time: the closing of this window alone has to end the loop.
    QTimer::singleShot(0, &busy, [&busy] { busy.close(); });
    QTimer::singleShot(60'000, qApp, [] { QApplication::exit(kStillRunning); });
    EXPECT_EQ(QApplication::exec(), 0);
    quitDelegate();
}

// The platform's name is passed in, so no Wayland session is needed. The size goes from 300 by 200
// to the saved 640 by 480, while the saved place, 140,120, is ignored and the window stays at
// 10,20.
TEST_F(AppQuit, OnWaylandOnlyTheWindowsSizeIsRestored) {
    QWidget saved;
    saved.setGeometry(140, 120, 640, 480);
    QWidget window;
    window.setGeometry(10, 20, 300, 200);
    app::restoreWindowBounds(window, saved.saveGeometry(), QStringLiteral("wayland"));
    EXPECT_EQ(window.size(), QSize(640, 480));
    EXPECT_EQ(window.pos(), QPoint(10, 20));
}

TEST_F(AppQuit, AFailedSaveAtQuitAsksWhetherToQuitAnyway) {
    const struct {
        QString answer;
        Reply reply;
    } cases[] = {{QStringLiteral("Quit Anyway"), Reply::Now},
                 {QStringLiteral("Cancel"), Reply::Cancel}};
    ASSERT_TRUE(launch());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        renameTheScript(QStringLiteral("Unsaved"));
        alerts.shown.clear();
        alerts.answer({c.answer});
        LogCapture log;
        {
            // The folder is locked only while the quit tries to save, and is released before the
            // checks read the store.
            ReadOnlyFolder locked(QFileInfo(storePath()).path());
            EXPECT_EQ(delegate->applicationShouldTerminate(), c.reply);
        }
        EXPECT_TRUE(log.text().contains(QStringLiteral("Error while saving: ")));
        ASSERT_EQ(alerts.shown.size(), 1u);
        EXPECT_TRUE(alerts.shown.front().title.isEmpty());
        EXPECT_TRUE(alerts.shown.front().text.startsWith(
            QStringLiteral("Could not save changes while quitting. Quit anyway?")));
        // The name from the first launch: whichever answer was given, the new name never reached
        // the file.
        EXPECT_EQ(storedScriptName(), QStringLiteral("Untitled"));
    }
}
