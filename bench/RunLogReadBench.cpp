#include "core/codes/EventCodes.h"
#include "core/model/ScriptsModel.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"
#include "engine/runlog/RunLogWriting.h"
#include "logs/reader/RunLogReading.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <algorithm>
#include <array>
#include <cstdint>

#include <benchmark/benchmark.h>

using namespace vorn;

namespace {

constexpr int kEntries = 1000000;
constexpr int kFilesPerFolder = 100;

// The reader needs the main thread's event loop: it hands its row reloads and its end there.
QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "vorn_bench_runlog_read";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

} // namespace

// The three sizes as the window asks them for a run's row.
std::uint32_t askSizes(logs::RunLogReading& reading) {
    const std::array<std::uint32_t, 3> counts = reading.severityCounts();
    return counts[0] + counts[1] + counts[2];
}

// Reads back the run that RunLogBench writes (1,000,000 item entries in folders of 100 files,
// every 10th with an event, every 100th with a details record) into the tree, on the reader's
// thread, until the reader hands over its end; the figure to set beside the writer's rate.
// The names are "folder <n>" and "file-<n>.txt" with the prefix given, which may take them out
// of ASCII.
// With askOnReload, each row reload asks the run's three sizes on the main thread, as the window
// does for the run's row, and the time the main thread spends in them is counted.
static void readMillionEntries(benchmark::State& state, const QString& prefix,
                               bool askOnReload = false) {
    application();
    test::TempDir dir;
    const QString storePath = dir.filePath(QStringLiteral("Vorn6Pro.vorndata"));
    store::Model writerModel = model::scriptsModelWithClasses();
    writerModel.setClass<engine::RunLogWriting>(QStringLiteral("RunLog"));
    auto writer =
        store::ObjectContext::create(
            store::ObjectStore::open(storePath, writerModel, store::OpenMode::ReadWriteCreate)
                .value())
            .value();
    auto* log = dynamic_cast<engine::RunLogWriting*>(writer->insert(QStringLiteral("RunLog")));
    log->openLogFileAndWriteHeader();
    log->logDetailsDictionary(QVariantMap());
    const QVariantMap details{{QStringLiteral("DetailsReason"), 16}};
    for (int i = 0; i < kEntries; ++i) {
        log->beginLogEntry(QStringLiteral("%1folder %2/%1file-%3.txt")
                               .arg(prefix)
                               .arg(i / kFilesPerFolder)
                               .arg(i % kFilesPerFolder),
                           3, i % 100 == 0 ? details : QVariantMap());
        if (i % 10 == 0) log->eventWithEventCode(event::kCopy);
    }
    log->endRun();
    log->setResult(0);
    const QString uuid = log->uuid();
    if (!writer->save().ok()) state.SkipWithError("the run couldn't be saved");

    store::Model readerModel = model::scriptsModelWithClasses();
    readerModel.setClass<logs::RunLogReading>(QStringLiteral("RunLog"));
    auto readerStore =
        store::ObjectStore::open(storePath, readerModel, store::OpenMode::ReadWrite).value();
    qint64 askingNs = 0, longestAskNs = 0, asks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto reader = store::ObjectContext::create(readerStore).value();
        auto* reading = dynamic_cast<logs::RunLogReading*>(
            reader
                ->fetch(QStringLiteral("RunLog"),
                        store::Predicate::equals(QStringLiteral("uuid"), uuid))
                ->first());
        QEventLoop loop;
        QObject::connect(reading, &logs::RunLogReading::viewResetRequested, &loop,
                         &QEventLoop::quit);
        if (askOnReload)
            QObject::connect(reading, &logs::RunLogReading::rowReloadRequested, &loop, [&] {
                QElapsedTimer clock;
                clock.start();
                benchmark::DoNotOptimize(askSizes(*reading));
                const qint64 spent = clock.nsecsElapsed();
                askingNs += spent;
                longestAskNs = std::max(longestAskNs, spent);
                ++asks;
            });
        state.ResumeTiming();
        reading->rootLogItem();
        loop.exec();
        state.PauseTiming();
        reader.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
    if (askOnReload) {
        const double runs = double(state.iterations());
        state.counters["asks"] = double(asks) / runs;
        state.counters["askingMs"] = double(askingNs) / 1e6 / runs;
        state.counters["longestAskMs"] = double(longestAskNs) / 1e6;
    }
}

static void BM_RunLogRead1M(benchmark::State& state) {
    readMillionEntries(state, QString());
}
// The CPU time is the whole process's: the reading happens on the reader's thread.
BENCHMARK(BM_RunLogRead1M)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The same run with names that are not ASCII, which the reader decodes.
static void BM_RunLogRead1MAccentedNames(benchmark::State& state) {
    readMillionEntries(state, QStringLiteral("\u00e9t\u00e9 "));
}
BENCHMARK(BM_RunLogRead1MAccentedNames)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The plain read, with the main thread asking the run's three sizes at every row reload.
static void BM_RunLogRead1MSizesAskedOnReload(benchmark::State& state) {
    readMillionEntries(state, QString(), true);
}
BENCHMARK(BM_RunLogRead1MSizesAskedOnReload)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
