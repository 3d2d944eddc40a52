/*
 * Tests when the application saves its store, how often it tries, and what it tells the daemon
 * about it. Saves are started by a direct call, by the timer, by the launch and after a deletion;
 * the results are read from the log, the user defaults and the calls the monitor recorded. A
 * failure is made by locking the store's folder for the length of a block, so the folder is free
 * again before the results are checked.
 */
#include "AppTestSupport.h"

#include "app/base/AppDefaults.h"
#include "core/model/Root.h"
#include "core/model/RunScript.h"
#include "core/store/ObjectContext.h"
#include "core/util/UserDefaults.h"
#include "support/LogCapture.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QTest>

using namespace vorn;
using namespace vorn::test;

namespace {

struct AppSaving : AppFixture {
    store::ObjectContext& context() { return *delegate->managedObjectContext(); }
    // Null if the fetch fails, if there is no script, or if the first object isn't a RunScript.
    model::RunScript* firstScript() {
        auto scripts = context().fetch(QStringLiteral("RunScript"));
        return scripts && !scripts->isEmpty() ? dynamic_cast<model::RunScript*>(scripts->first())
                                              : nullptr;
    }
    static QString storeFolder() { return QFileInfo(storePath()).path(); }
};

} // namespace

TEST_F(AppSaving, EachSaveTriesAsOftenAsAskedAndAsksTheDaemonToReloadWhenThereWereChanges) {
    const struct {
        const char* what;
        int retries;
        bool change;
        bool failing;
        QStringList logged; // the counts of the failures logged, in order
    } cases[] = {
        {"no changes: nothing at all", 0, false, false, {}},
        {"a failing quiet save: one attempt", 0, true, true, {QStringLiteral("0")}},
        {"a failing save with two retries: three attempts",
         2,
         true,
         true,
         {QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("0")}},
        {"a save that succeeds", 0, true, false, {}},
    };
    ASSERT_TRUE(launch());
    UserDefaults& defaults = UserDefaults::standard();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken out before each case, so that finding it afterwards shows that this very save
        // wrote it.
        defaults.removeValue(app::defaultsKey::kLastUiRun);
        const qsizetype reloadsBefore =
            monitor->argumentsOf(QStringLiteral("refreshStoreAtPath")).size();
        if (c.change) firstScript()->setName(QStringLiteral("Renamed"));

        LogCapture log;
        Status saved;
        {
            // Filled only in the failing cases; the lock ends with the block, right after the
            // save.
            std::optional<ReadOnlyFolder> locked;
            if (c.failing) locked.emplace(storeFolder());
            saved = delegate->saveWithNumRetries(c.retries);
        }
        EXPECT_EQ(saved.ok(), !c.failing);
        QStringList logged;
        // The text searched for is 20 characters long, so the count starts at + 20 and runs to the
        // next space: "Error while saving (2 retries remain)" gives "2".
        for (const QString& line : log.text().split(QLatin1Char('\n')))
            if (const qsizetype at = line.indexOf(QStringLiteral("Error while saving (")); at >= 0)
                logged << line.mid(at + 20).section(QLatin1Char(' '), 0, 0);
        EXPECT_EQ(logged, c.logged);
        EXPECT_EQ(defaults.hasExplicitValue(app::defaultsKey::kLastUiRun), c.change);
        EXPECT_EQ(monitor->argumentsOf(QStringLiteral("refreshStoreAtPath")).size() - reloadsBefore,
                  c.change ? 1 : 0)
            << "a save with changes asks for a reload, failed or not";
        // Drops the new name that a failed save leaves in the context. Otherwise the next case
        // would start with changes of its own.
        context().rollback();
    }
}

TEST_F(AppSaving, ChangesAreSavedQuietlyEveryFiveSeconds) {
    ASSERT_TRUE(launch());
    const qsizetype reloadsBefore =
        monitor->argumentsOf(QStringLiteral("refreshStoreAtPath")).size();
    firstScript()->setName(QStringLiteral("Saved by the timer"));
    // A wide margin over the 5 s: only a timer that never fires fails this.
    const QDeadlineTimer deadline(20000);
    // The waiting turns the event loop, without which the timer couldn't fire. It stops at the
    // first look that finds no changes left.
    while (context().hasChanges() && !deadline.hasExpired())
        QTest::qWait(100);
    EXPECT_FALSE(context().hasChanges());
    EXPECT_EQ(monitor->argumentsOf(QStringLiteral("refreshStoreAtPath")).size(), reloadsBefore + 1);
}

TEST_F(AppSaving, AStoreWhoseStampCantBeSavedIsShownAndNotRegisteredWithTheDaemon) {
    makeStore(QStringLiteral("Scripts_v7"));
    LogCapture log;
    {
        ReadOnlyFolder locked(storeFolder());
        ASSERT_TRUE(launch());
    }
    // The first and the last count of a save with 20 retries, which makes 21 attempts in all.
    EXPECT_TRUE(log.text().contains(QStringLiteral("Error while saving (20 retries remain)")));
    EXPECT_TRUE(log.text().contains(QStringLiteral("Error while saving (0 retries remain)")));
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown.front().title, QStringLiteral("Your settings file could not be saved"));
    EXPECT_TRUE(monitor->argumentsOf(QStringLiteral("registerStoreLocation")).isEmpty());
}

TEST_F(AppSaving, DeletingAScriptStopsTheMonitoringOfEachLeafRootOfItsRoots) {
    ASSERT_TRUE(launch());
    delegate->applicationDidFinishLaunching();
    model::RunScript* script = firstScript();
    ASSERT_NE(script, nullptr);
    auto* list = context().insertAs<model::Root>(QStringLiteral("ItemizedRoot"));
    auto* music = context().insertAs<model::Root>(QStringLiteral("PathRoot"));
    auto* photos = context().insertAs<model::Root>(QStringLiteral("PathRoot"));
    list->setToMany(u"containedRoots", {music, photos});
    script->addToMany(u"roots", list);
    ASSERT_TRUE(delegate->saveAction().ok());
    EXPECT_TRUE(monitor->argumentsOf(QStringLiteral("stopMonitoringRoots")).isEmpty());

    // Each of the script's other roots gets a call of its own. The list gives three: one for
    // music, one for photos, and one that names both, sorted and joined with a comma. With the two
    // roots of a first launch that makes five calls.
    QStringList expected;
    for (const model::Root* root : script->rootsArray())
        if (root != list) expected << root->uuid();
    QStringList listLeaves = {music->uuid(), photos->uuid()};
    listLeaves.sort();
    expected << music->uuid() << photos->uuid() << listLeaves.join(QLatin1Char(','));
    expected.sort();

    context().deleteObject(script);
    ASSERT_TRUE(delegate->saveAction().ok());
    QStringList stopped = monitor->argumentsOf(QStringLiteral("stopMonitoringRoots"));
    // Both sides are sorted, because the order of the calls isn't part of what is tested.
    stopped.sort();
    EXPECT_EQ(stopped, expected);
}
