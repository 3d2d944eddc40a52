// The main window's summary and schedule panes over a store of 200 scripts with 1,000 finished
// runs each, the whole application launched offscreen as the program is: how soon each pane
// shows its rows, switching between them, selecting a script in the schedule and in the scripts
// column, and scrolling each from top to bottom. For each: the window's longest stall and the
// bus calls made; and the application's peak memory.
//
// The store is written once through the store's own code and kept in the build tree;
// VORN_BENCH_WINDOW_SCALE=n divides both counts by n.
#include "window/BusCalls.h"
#include "window/PanesStore.h"
#include "window/StandInDaemon.h"
#include "window/WindowWatch.h"

#include "app/base/Alerts.h"
#include "app/base/AppDefaults.h"
#include "app/base/ApplicationIdentity.h"
#include "app/base/ScriptsController.h"
#include "app/panes/ScriptsPane.h"
#include "app/startup/VornProAppDelegate.h"
#include "app/window/MainWindow.h"
#include "core/store/Model.h"
#include "core/util/Paths.h"
#include "core/util/UserDefaults.h"
#include "daemon/schedules/ScheduleClasses.h"
#include "editor/EditorPanes.h"
#include "editor/schedules/ProScheduleController.h"
#include "editor/schedules/SchedulePaneView.h"
#include "editor/schedules/SchedulerTableModel.h"
#include "logs/LogPanes.h"
#include "logs/reader/BatchRunLogReading.h"
#include "logs/reader/RunLogReading.h"
#include "logs/summary/SummaryController.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace vorn;
using namespace vorn::bench;

namespace {

// Chooses the last button of every alert (Cancel, or Quit) and says which it was.
class LastButtonAlerts : public app::AlertPresenter {
public:
    // Answers at once without showing anything, so no alert holds up the run waiting for a click.
    // Three buttons give 2, one gives 0. The size is made an int before 1 is taken off, so an
    // alert without buttons gives -1 and not a huge unsigned number. The title goes to stderr,
    // apart from the figures on stdout.
    int present(const app::Alert& alert) override {
        std::fprintf(stderr, "alert: %s\n", qPrintable(alert.title));
        return int(alert.buttons.size()) - 1;
    }
};

// The program's parts, as its main() hands them over.
app::ApplicationParts programParts() {
    // The parts hold plain function pointers and a lambda that captures nothing, so they stay
    // valid after this function returns. The entity classes are set on whatever model the
    // application passes in; the dynamic casts to the summary and schedule panes in BM_WindowPanes
    // rely on the pane makers chosen here.
    app::ApplicationParts parts;
    parts.setEntityClasses = [](store::Model& model) {
        model.setClass<logs::RunLogReading>(QStringLiteral("RunLog"));
        model.setClass<logs::BatchRunLogReading>(QStringLiteral("BatchRunLog"));
        schedules::setScheduleRuleClasses(model);
    };
    parts.panes.scripts = &editor::makeScriptsPane;
    parts.panes.settings = &editor::makeSettingsPane;
    parts.panes.schedule = &editor::makeSchedulePane;
    parts.panes.log = &logs::makeLogPane;
    parts.panes.inspector = &logs::makeInspectorPane;
    parts.panes.summary = &logs::makeSummaryPane;
    return parts;
}

// Steps the scroll bar a page at a time from top to bottom, drawing each page.
void scrollThrough(QWidget& window, QScrollBar& bar) {
    bar.setValue(0);
    // The maximum is read again on every pass, so rows added while scrolling lengthen the walk. A
    // page step of 0 counts as 1, without which the loop would never advance. A bar with nothing
    // to scroll has maximum 0 and gets one drawing.
    for (int at = 0; at <= bar.maximum(); at += std::max(1, bar.pageStep())) {
        bar.setValue(at);
        window.repaint();
        // Handles what the new position has queued before the next page, so that work falls within
        // the scrolling step being timed.
        QCoreApplication::processEvents();
    }
}

} // namespace

// Launches the application once and drives it through a fixed row of steps: launch, summing up,
// switching panes, selecting and scrolling. A StepClock starts where it is constructed, and its
// end() gives the Step that is kept for printing. The order matters, as later steps rely on panes
// that earlier ones have filled. A wait that fails ends the benchmark with an error, before any
// figures are printed.
static void BM_WindowPanes(benchmark::State& state) {
    const int scripts = scaled(200), runsPerScript = scaled(1'000);
    // The kept store, the daemon and the bus watch are declared outside the loop, so they are
    // ready before the application starts and outlive it.
    const PanesStore kept(scripts, runsPerScript);
    if (kept.path().isEmpty()) return state.SkipWithError("the store couldn't be written");
    const StandInDaemon daemon;
    if (!daemon.ok()) return state.SkipWithError("the stand-in daemon couldn't serve");
    BusCalls bus;
    if (!bus.ok()) return state.SkipWithError("the buses couldn't be watched");
    // Holds a reference to bus, which outlives every StepClock that is given this function.
    const auto calls = [&bus] { return bus.count(); };

    QCoreApplication::setApplicationVersion(app::kApplicationVersion);
    // QFileInfo::path() has no trailing slash, so the suffix names a sibling of the store's
    // folder: a store at /x/data/file gives /x/data-config. That whole folder is deleted in the
    // loop, so nothing else should be kept there.
    const QString config = QFileInfo(paths::defaultStorePath()).path() + QStringLiteral("-config");
    std::vector<Step> steps;
    long peakKb = 0;
    for (auto _ : state) {
        // A fresh copy of the kept store, and defaults of a user who used this version before
        // and last ran the application before the first run.
        QDir().mkpath(QFileInfo(paths::defaultStorePath()).path());
        // QFile::copy refuses to overwrite, so a store left at this path has to go first. Whatever
        // stood there is lost.
        QFile::remove(paths::defaultStorePath());
        if (!QFile::copy(kept.path(), paths::defaultStorePath()))
            return state.SkipWithError("the store couldn't be copied");
        // QFile::copy carries the source's permissions over; this makes the copy writable for its
        // owner whatever the kept file allows.
        QFile::setPermissions(paths::defaultStorePath(), QFile::ReadOwner | QFile::WriteOwner);
        QDir(config).removeRecursively();
        // The file is chosen before standard() is asked for and before the delegate exists, so the
        // values written below are in place when the application starts.
        UserDefaults::setStandardFile(config + QStringLiteral("/Vorn Pro.conf"));
        UserDefaults& defaults = UserDefaults::standard();
        app::writeLastUiRun(defaults, PanesStore::firstRunStart().addDays(-1));
        defaults.setValue(QStringLiteral("askedAboutUpdateChecking"), QStringLiteral("YES"));

        // Both are taken just before the application is built, so the later difference is what the
        // launch and the steps added, not what the benchmark process already held.
        const long baseKb = Memory::residentKb();
        Memory::resetPeak();
        // Declared before the delegate, which is given its address, and so destroyed after it on
        // every way out of the loop.
        LastButtonAlerts alerts;
        auto delegate = std::make_unique<app::VornProAppDelegate>(programParts());
        delegate->setAlertPresenter(&alerts);

        // The launch holds the event loop until the window shows: its stall counts too.
        StepClock launching("launch: the summary's first rows drawn", kFirstRowsGoalS, calls);
        if (!delegate->applicationWillFinishLaunching() || !delegate->mainWindow())
            return state.SkipWithError("the application didn't reach its window");
        app::MainWindow& window = *delegate->mainWindow();
        window.resize(1100, 800);
        auto& summary = dynamic_cast<logs::SummaryController&>(window.summaryPane());
        if (!waitUntil([&] { return !summary.subItems().isEmpty(); }, 60'000))
            return state.SkipWithError("the summary never listed a script's runs");
        window.repaint();
        steps.push_back(launching.end());
        StepClock summing("the summary's rows of every script drawn", 0, calls);
        // The row count is checked only once the summing up is over: a summary that finished with
        // fewer scripts than the store holds is an error, not a fast result.
        if (!waitUntil([&] { return !summary.summingUpRuns(); }, 120'000) ||
            summary.subItems().size() != scripts)
            return state.SkipWithError("the summary never listed every script's runs");
        window.repaint();
        steps.push_back(summing.end());

        auto& schedule =
            dynamic_cast<editor::SchedulePaneView&>(window.schedulePane()).controller();
        app::ScriptsPane& column = window.scriptsPane();
        // Counts as shown only when the tab is selected and the table has a row for every script.
        // The step is recorded even when the wait runs out; the caller acts on the returned value.
        const auto showSchedule = [&](const char* name, double goal) {
            StepClock switching(name, goal, calls);
            column.selectRow(app::ScriptsPane::kScheduleRow);
            const bool shown = waitUntil(
                [&] {
                    return window.selectedTab() == app::MainWindow::kScheduleTab &&
                           schedule.scriptsModel().rowCount() == scripts;
                },
                60'000);
            window.repaint();
            steps.push_back(switching.end());
            return shown;
        };
        // Waiting for the tab is enough here, because the summary's rows were all listed before
        // the first switch.
        const auto showSummary = [&](const char* name) {
            StepClock switching(name, kFirstRowsGoalS, calls);
            column.selectRow(app::ScriptsPane::kSummaryRow);
            const bool shown = waitUntil(
                [&] { return window.selectedTab() == app::MainWindow::kSummaryTab; }, 60'000);
            window.repaint();
            steps.push_back(switching.end());
            return shown;
        };
        if (!showSchedule("schedule rows drawn", kFirstRowsGoalS))
            return state.SkipWithError("the schedule never listed the scripts");
        // The operands run from left to right, so the summary is in front again before the second
        // switch to the schedule. That one measures returning to a filled pane, unlike the first
        // showing above.
        if (!showSummary("switch to the summary") ||
            !showSchedule("switch to the schedule", kFirstRowsGoalS))
            return state.SkipWithError("the panes didn't switch");

        {
            QTableView& table = schedule.allScriptsTable();
            const QModelIndex middle = schedule.scriptsModel().index(scripts / 2, 0);
            // Scrolling comes before the clock starts, so it isn't counted, and it brings the row
            // into view: visualRect() must give a place inside the viewport for the click to land
            // on. With 200 scripts this is row 100.
            table.scrollTo(middle);
            QCoreApplication::processEvents();
            // Taken from the sorted rows at the same number as the index above, so the script
            // waited for is the one under the click.
            model::Script* chosen = schedule.scriptsModel().sortedRows().at(scripts / 2).script;
            StepClock selecting("select a script in the schedule", kFirstRowsGoalS, calls);
            // The click goes to the viewport because visualRect() is in its coordinates, and it
            // takes the same path through the table as a user's click.
            QTest::mouseClick(table.viewport(), Qt::LeftButton, {},
                              table.visualRect(middle).center());
            const bool selected =
                waitUntil([&] { return schedule.selectedScript() == chosen; }, 60'000);
            window.repaint();
            steps.push_back(selecting.end());
            if (!selected) return state.SkipWithError("the schedule didn't select the script");
        }
        {
            StepClock scrolling("scroll the schedule top to bottom", 0, calls);
            scrollThrough(window, *schedule.allScriptsTable().verticalScrollBar());
            steps.push_back(scrolling.end());
        }
        if (!showSummary("switch to the summary"))
            return state.SkipWithError("the panes didn't switch");
        {
            StepClock scrolling("scroll the summary top to bottom", 0, calls);
            scrollThrough(window, *summary.scrollView().verticalScrollBar());
            steps.push_back(scrolling.end());
        }
        {
            model::Script* chosen = delegate->scripts().arrangedObjects().at(scripts / 2);
            StepClock selecting("select a script in the scripts column", kFirstRowsGoalS, calls);
            // Relies on the scripts being the column's last rows, in the order of
            // arrangedObjects(). If 203 rows held 200 scripts, this would be 203 - 200 + 100 = row
            // 103, the script at place 100.
            column.selectRow(column.numberOfRows() - scripts + scripts / 2);
            const bool selected = waitUntil(
                [&] {
                    return window.selectedTab() == app::MainWindow::kContentTab &&
                           delegate->currentScript() == chosen;
                },
                60'000);
            window.repaint();
            steps.push_back(selecting.end());
            if (!selected) return state.SkipWithError("the column didn't select the script");
        }
        // Read while the application is still up, before its teardown can add to the peak.
        peakKb = Memory::peakKb() - baseKb;
        // The references to the window and its panes taken above are dead from here on.
        delegate.reset();
        UserDefaults::setStandardFile({});
    }
    // The first step is the launch, so that is the time the library reports for this benchmark;
    // the other steps appear only in the printed figures and the counters.
    state.SetIterationTime(steps.empty() ? 0 : steps.front().seconds);

    // Widened before multiplying, so large counts can't overflow an int; at full scale it is 200 *
    // 1,000 = 200,000.
    const qint64 runs = qint64(scripts) * runsPerScript;
    std::printf("Window, summary and schedule of %d scripts with %d runs each; machine load %.1f\n",
                scripts, runsPerScript, machineLoad());
    if (kept.writeSeconds() > 0)
        printFigure("store written (kept for later runs)", kept.writeSeconds(), "s", 0);
    const double longestStall = printSteps(steps);
    printFigure("peak memory", double(peakKb) / 1024.0, "MiB", 0);
    // The peak is in KiB: 400,000 KiB over 200,000 runs would print as 2,048 bytes per run.
    printFigure("peak memory per run", double(peakKb) * 1024.0 / double(runs), "bytes", 0);
    state.counters["longest_stall_ms"] = longestStall;
    state.counters["peak_mib"] = double(peakKb) / 1024.0;
}
// Manual time makes the library use the value from SetIterationTime in place of its own clock.
// With more iterations the steps of every launch would pile up in one list, while the peak would
// be the last launch's alone.
BENCHMARK(BM_WindowPanes)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
