// Recording changes into monitor-data stores, saving them and merging one into another, on
// trees of a hundred thousand nodes.
#include "core/monitor/MonitorEvents.h"
#include "daemon/monitor/RootMonitorDataManager.h"
#include "support/TempDir.h"

#include <QUuid>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include <memory>

using namespace vorn;
using namespace vorn::daemon;

namespace {

constexpr int kChanges = 100000;
const QString kRoot = QStringLiteral("/data");

// The stores go to a temporary system folder, never the machine's own.
struct BenchFolders {
    BenchFolders() { qputenv("VORN_SYSTEM_ROOT", dir.path().toLocal8Bit()); }
    vorn::test::TempDir dir;
};

BenchFolders& folders() {
    static BenchFolders f;
    return f;
}

std::unique_ptr<RootMonitorDataManager> newStore() {
    folders();
    return RootMonitorDataManager::open(
        QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), ::geteuid(),
        QStringLiteral("8D3C2B1A-0F9E-4D8C-B7A6-958473625140"),
        folders().dir.filePath(QStringLiteral("Vorn6Pro.vorndata")), kRoot);
}

// 100 folders of 10 folders of 100 files: a change at each file.
QString spreadPath(int i) {
    return QStringLiteral("%1/projects/p%2/src%3/file%4.cpp")
        .arg(kRoot)
        .arg(i / 1000)
        .arg(i / 100 % 10)
        .arg(i);
}

// Every change in one folder.
QString flatPath(int i) {
    return QStringLiteral("%1/build/objects/o%2.o").arg(kRoot).arg(i);
}

void recordAll(RootMonitorDataManager& m, QString (*path)(int), quint16 change) {
    for (int i = 0; i < kChanges; ++i)
        m.recordEvent(change, path(i));
}

// Times recording into a new store and saving it; making and closing the store are left out.
template <typename Record> void onNewStores(benchmark::State& state, Record record) {
    for (auto _ : state) {
        state.PauseTiming();
        auto m = newStore();
        state.ResumeTiming();
        record(*m);
        if (!m->save()) state.SkipWithError("save failed");
        state.PauseTiming();
        m.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kChanges);
}

} // namespace

// 100,000 files created across a tree of folders, recorded into a new store and saved.
static void BM_MonitorRecord100kAndSave(benchmark::State& state) {
    onNewStores(state,
                [](RootMonitorDataManager& m) { recordAll(m, spreadPath, monitor::kCreated); });
}
BENCHMARK(BM_MonitorRecord100kAndSave)->Unit(benchmark::kMillisecond);

// 100,000 files created in one folder and saved.
static void BM_MonitorRecord100kInOneFolderAndSave(benchmark::State& state) {
    onNewStores(state,
                [](RootMonitorDataManager& m) { recordAll(m, flatPath, monitor::kCreated); });
}
BENCHMARK(BM_MonitorRecord100kInOneFolderAndSave)->Unit(benchmark::kMillisecond);

// A build's temporary files: 100,000 created and deleted again before the store is saved.
static void BM_MonitorCreateAndDelete100k(benchmark::State& state) {
    onNewStores(state, [](RootMonitorDataManager& m) {
        for (int i = 0; i < kChanges; ++i) {
            m.recordEvent(monitor::kCreated, flatPath(i));
            if (i >= 100) m.recordEvent(monitor::kDeleted, flatPath(i - 100));
        }
    });
}
BENCHMARK(BM_MonitorCreateAndDelete100k)->Unit(benchmark::kMillisecond);

// 100,000 files modified in a store that already records them (the tree read back from the
// file after its last save), and saved.
static void BM_MonitorRecord100kIntoASavedTree(benchmark::State& state) {
    auto m = newStore();
    recordAll(*m, spreadPath, monitor::kCreated);
    if (!m->save()) state.SkipWithError("save failed");
    quint16 change = monitor::kModified;
    for (auto _ : state) {
        recordAll(*m, spreadPath, change);
        if (!m->save()) state.SkipWithError("save failed");
        change = change == monitor::kModified ? monitor::kDeleted : monitor::kModified;
    }
    state.SetItemsProcessed(state.iterations() * kChanges);
}
BENCHMARK(BM_MonitorRecord100kIntoASavedTree)->Unit(benchmark::kMillisecond);

// A store of 100,000 changes folded into a fresh one at the end of a run, pruned and saved.
static void BM_MonitorMerge100k(benchmark::State& state) {
    auto older = newStore();
    recordAll(*older, spreadPath, monitor::kModified);
    if (!older->save()) state.SkipWithError("save failed");
    const QString olderUUID = older->storeUUID();
    older.reset();
    for (auto _ : state) {
        state.PauseTiming();
        auto current = newStore();
        for (int i = 0; i < kChanges; i += 10)
            current->recordEvent(monitor::kCreated, spreadPath(i));
        if (!current->save()) state.SkipWithError("save failed");
        state.ResumeTiming();
        auto handed = RootMonitorDataManager::open(olderUUID, ::geteuid());
        current->mergeContentsFromDataManager(handed.get());
        if (!current->save()) state.SkipWithError("save failed");
        state.PauseTiming();
        handed.reset();
        current.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kChanges);
}
BENCHMARK(BM_MonitorMerge100k)->Unit(benchmark::kMillisecond);
