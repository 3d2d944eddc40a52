#include "core/codes/EventCodes.h"
#include "core/model/ScriptsModel.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"
#include "engine/runlog/RunLogWriting.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

using namespace vorn;

namespace {

constexpr int kEntries = 1000000;
constexpr int kFilesPerFolder = 100;

} // namespace

// One run logging 1,000,000 item entries, as a run over a tree of a million files does: folders
// of 100 files, every 10th file with an event, every 100th with a details record. The writer
// gathers entries and writes them together; the baseline ends each entry itself, which writes
// every entry (and its details) with a write of its own, as the writer once did.
static void writeMillionEntries(benchmark::State& state, bool writeEachEntry) {
    test::TempDir dir;
    store::Model model = model::scriptsModelWithClasses();
    model.setClass<engine::RunLogWriting>(QStringLiteral("RunLog"));
    auto store = store::ObjectStore::open(dir.filePath(QStringLiteral("Vorn6Pro.vorndata")), model,
                                          store::OpenMode::ReadWriteCreate)
                     .value();
    auto context = store::ObjectContext::create(store).value();

    QStringList subpaths;
    subpaths.reserve(kEntries);
    for (int i = 0; i < kEntries; ++i)
        subpaths.append(QStringLiteral("folder %1/file-%2.txt")
                            .arg(i / kFilesPerFolder)
                            .arg(i % kFilesPerFolder));
    const QVariantMap details{{QStringLiteral("DetailsReason"), 16}};

    for (auto _ : state) {
        auto* log = dynamic_cast<engine::RunLogWriting*>(context->insert(QStringLiteral("RunLog")));
        log->openLogFileAndWriteHeader();
        log->logDetailsDictionary(QVariantMap());
        for (int i = 0; i < kEntries; ++i) {
            log->beginLogEntry(subpaths[i], 3, i % 100 == 0 ? details : QVariantMap());
            if (i % 10 == 0) log->eventWithEventCode(event::kCopy);
            if (writeEachEntry) log->endLogEntry();
        }
        log->endRun();
        context->reset();
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

static void BM_RunLogWrite1M(benchmark::State& state) {
    writeMillionEntries(state, false);
}
BENCHMARK(BM_RunLogWrite1M)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_RunLogWrite1MOneWritePerEntry(benchmark::State& state) {
    writeMillionEntries(state, true);
}
BENCHMARK(BM_RunLogWrite1MOneWritePerEntry)->Unit(benchmark::kMillisecond)->Iterations(3);
