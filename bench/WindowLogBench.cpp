// The log window over a finished run's log of 1,000,000 entries: how soon its first rows are
// drawn and its whole count shown once the run is shown, unfolding a folder of 100,000
// entries, and the inspector on an item of it; for each the window's longest stall, and the
// application's peak memory per entry.
//
// The run holds 9,000 folders of 100 files and one folder of 100,000 (written by the engine's
// writer, every 10th entry with an event); VORN_BENCH_WINDOW_SCALE=n divides every count by n.
#include "window/LogOutlineWindow.h"
#include "window/WindowWatch.h"

#include "core/codes/EventCodes.h"
#include "core/model/ScriptsModel.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"
#include "core/store/Predicate.h"
#include "engine/runlog/RunLogWriting.h"
#include "logs/inspector/InspectorController.h"
#include "logs/reader/LogItem.h"
#include "logs/reader/RunLogReading.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace vorn;
using namespace vorn::bench;

namespace {


// Writes the run as the engine does; its uuid, empty when it couldn't be saved.
QString writeRun(const QString& storePath, int folders, int filesPerFolder, int bigFiles) {
    store::Model model = model::scriptsModelWithClasses();
    model.setClass<engine::RunLogWriting>(QStringLiteral("RunLog"));
    auto opened = store::ObjectStore::open(storePath, model, store::OpenMode::ReadWriteCreate);
    if (!opened) return {};
    auto writer = store::ObjectContext::create(opened.value()).value();
    auto* log = dynamic_cast<engine::RunLogWriting*>(writer->insert(QStringLiteral("RunLog")));
    if (!log->openLogFileAndWriteHeader()) return {};
    log->logDetailsDictionary(QVariantMap());
    int written = 0;
    const auto entry = [&](const QString& path) {
        log->beginLogEntry(path, 3);
        if (written++ % 10 == 0) log->eventWithEventCode(event::kCopy);
    };
    for (int f = 0; f < folders; ++f)
        for (int i = 0; i < filesPerFolder; ++i)
            entry(QStringLiteral("folder-%1/file-%2.txt").arg(f).arg(i));
    for (int i = 0; i < bigFiles; ++i)
        entry(QStringLiteral("big/item-%1.txt").arg(i));
    log->endRun();
    log->setResult(0);
    const QString uuid = log->uuid();
    return writer->save().ok() ? uuid : QString();
}

} // namespace

static void BM_WindowLog(benchmark::State& state) {
    const int folders = scaled(9'000), filesPerFolder = 100, bigFiles = scaled(100'000);
    const int entries = folders * filesPerFolder + bigFiles;
    QTemporaryDir dir(QString::fromLocal8Bit(qEnvironmentVariableIsEmpty("VORN_BENCH_DIR")
                                                 ? QByteArray("/var/tmp")
                                                 : qgetenv("VORN_BENCH_DIR")) +
                      QStringLiteral("/vorn-window-log-XXXXXX"));
    const QString storePath = dir.filePath(QStringLiteral("Vorn6Pro.vorndata"));
    const QString uuid = writeRun(storePath, folders, filesPerFolder, bigFiles);
    if (uuid.isEmpty()) return state.SkipWithError("the run couldn't be written");

    store::Model readerModel = model::scriptsModelWithClasses();
    readerModel.setClass<logs::RunLogReading>(QStringLiteral("RunLog"));
    auto store = store::ObjectStore::open(storePath, readerModel, store::OpenMode::ReadWrite);
    if (!store) return state.SkipWithError("the store couldn't be opened");
    double firstRows = 0, wholeCount = 0, unfoldFirstRows = 0, unfolding = 0, inspecting = 0;
    double firstStall = 0, countStall = 0, unfoldStall = 0, inspectStall = 0;
    long peakKb = 0;
    for (auto _ : state) {
        auto reader = store::ObjectContext::create(store.value()).value();
        auto* reading = dynamic_cast<logs::RunLogReading*>(
            reader
                ->fetch(QStringLiteral("RunLog"),
                        store::Predicate::equals(QStringLiteral("uuid"), uuid))
                ->first());
        LogOutlineWindow shown;
        waitUntil([] { return false; }, 200); // shown and laid out
        const long baseKb = Memory::residentKb();
        Memory::resetPeak();

        QElapsedTimer clock;
        clock.start();
        auto stall = std::make_unique<StallWatch>();
        shown.model->setTopNodes({reading});
        const QModelIndex top = shown.model->index(0, 0);
        shown.view->expand(top);
        if (!waitUntil([&] { return shown.model->rowCount(top) > 0; }))
            return state.SkipWithError("the run's rows never came");
        shown.draw();
        firstRows = secondsOf(clock);
        firstStall = stall->longestMs();
        stall = std::make_unique<StallWatch>();
        if (!waitUntil([&] { return reading->loadComplete(); }))
            return state.SkipWithError("the run was never read whole");
        waitUntil([] { return false; }, 20); // the end's reset reaches the rows
        shown.draw();
        wholeCount = secondsOf(clock);
        countStall = stall->longestMs();

        QModelIndex big;
        for (int i = 0; i < shown.model->rowCount(top); ++i)
            if (shown.model->index(i, 0, top).data().toString().startsWith(QStringLiteral("big")))
                big = shown.model->index(i, 0, top);
        if (!big.isValid()) return state.SkipWithError("no folder \"big\" in the log");
        // Its rows come in batches while the window goes on: unfolded once the last is in.
        const logs::LogTreeItem* bigRow = shown.model->rowAt(big);
        stall = std::make_unique<StallWatch>();
        clock.restart();
        shown.view->expand(big);
        if (!waitUntil([&] { return shown.model->rowCount(big) > 0; }))
            return state.SkipWithError("the folder's rows never came");
        shown.draw();
        unfoldFirstRows = secondsOf(clock);
        if (!waitUntil([&] { return !bigRow->isLoading(); }))
            return state.SkipWithError("the folder's rows never all came");
        shown.draw();
        unfolding = secondsOf(clock);
        QCoreApplication::processEvents();
        unfoldStall = stall->longestMs();
        peakKb = Memory::peakKb() - baseKb; // the log's, without the inspector's own

        // The inspector, as the log pane shows it beside the outline, on the folder's first
        // item with an event.
        logs::InspectorController inspector([](const QString&) { return 0; });
        inspector.widget()->resize(320, 800);
        inspector.widget()->show();
        waitUntil([] { return false; }, 50);
        QModelIndex inspected;
        for (int i = 0; i < shown.model->rowCount(big) && !inspected.isValid(); ++i)
            if (!shown.model->rowAt(shown.model->index(i, 0, big))->events().isEmpty())
                inspected = shown.model->index(i, 0, big);
        if (!inspected.isValid()) return state.SkipWithError("no item with an event in \"big\"");
        stall = std::make_unique<StallWatch>();
        clock.restart();
        shown.view->setCurrentIndex(inspected);
        const logs::LogTreeItem* row = shown.model->rowAt(inspected);
        inspector.inspectLog(*row, row->events());
        inspector.widget()->repaint();
        inspecting = secondsOf(clock);
        waitUntil([] { return false; }, 50); // whatever it asked for comes in
        inspectStall = stall->longestMs();
    }
    state.SetIterationTime(wholeCount);
    std::printf("Window, log of %d entries (%d folders, one of %d); machine load %.1f\n", entries,
                folders, bigFiles, machineLoad());
    printFigure("first rows after the run is shown", firstRows, "s", kFirstRowsGoalS);
    printFigure("  longest stall", firstStall, "ms", kStallGoalMs);
    printFigure("whole count shown", wholeCount, "s", 0);
    printFigure("  longest stall", countStall, "ms", kStallGoalMs);
    printFigure("unfold the folder of " + std::to_string(bigFiles) + " entries", unfolding, "s",
                kUnfoldGoalS);
    printFigure("  its first rows shown", unfoldFirstRows, "s", 0);
    printFigure("  longest stall", unfoldStall, "ms", kStallGoalMs);
    printFigure("inspector on an item shown", inspecting, "s", 0);
    printFigure("  longest stall", inspectStall, "ms", kStallGoalMs);
    const double bytesPerEntry = double(peakKb) * 1024.0 / double(entries);
    printFigure("peak memory per entry", bytesPerEntry, "bytes", kBytesPerItemGoal);
    state.counters["first_rows_s"] = firstRows;
    state.counters["unfold_s"] = unfolding;
    state.counters["inspector_s"] = inspecting;
    state.counters["longest_stall_ms"] =
        std::max({firstStall, countStall, unfoldStall, inspectStall});
    state.counters["bytes_per_entry"] = bytesPerEntry;
}
BENCHMARK(BM_WindowLog)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
