#include "BenchItemScript.h"

#include "core/catalog/CatalogNode.h"
#include "engine/items/ItemChoice.h"
#include "engine/items/ItemScript.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

// The choice runs once for every item of a scan: a million files must be decided in well under
// a second, so that a scan is bound by the disks and not by deciding.
namespace {

using namespace vorn::engine;

// 100 folders of 10,000 files each.
std::vector<Item*> buildFiles(Item& top) {
    std::vector<Item*> files;
    files.reserve(1000000);
    char name[32];
    for (int i = 0; i < 100; ++i) {
        std::snprintf(name, sizeof name, "Folder %03d", i);
        Item& folder = top.addChild(std::string_view(name));
        folder.reserveChildren(10000);
        for (int k = 0; k < 10000; ++k) {
            std::snprintf(name, sizeof name, "IMG_%06d.jpg", i * 10000 + k);
            files.push_back(&folder.addChild(std::string_view(name)));
        }
    }
    return files;
}

CopyFacts fileAt(const QString& path, const QDateTime& date) {
    CopyFacts facts;
    facts.exists = true;
    facts.modDate = date;
    facts.setPath(path);
    return facts;
}

// Two-way, both copies known and unchanged (the common case), or the second root's copy
// older (every item a copy).
void decideMillionFiles(benchmark::State& state, bool secondOlder) {
    BenchItemScript script;
    std::unique_ptr<Item> top = std::move(Item::makeTop(script)).value();
    const std::vector<Item*> files = buildFiles(*top);
    const QDateTime date = QDateTime::fromSecsSinceEpoch(1767225600, Qt::UTC);
    const std::vector<CopyFacts> copies{
        fileAt(QStringLiteral("/a/Folder 001/IMG_000001.jpg"), date),
        fileAt(QStringLiteral("/b/Folder 001/IMG_000001.jpg"),
               secondOlder ? date.addSecs(-3600) : date)};
    for (Item* file : files)
        file->catalogNode().setModDate(date);
    ChoiceContext context;
    context.settings.synchronizeDeletions = true;
    context.settings.sgMultMods = kSafeguardConflict;
    for (auto _ : state)
        for (Item* file : files)
            chooseDefaultAction(*file, copies, context);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(files.size()));
}

void BM_ChooseAMillionFilesInStep(benchmark::State& state) {
    decideMillionFiles(state, false);
}
void BM_ChooseAMillionFilesToCopy(benchmark::State& state) {
    decideMillionFiles(state, true);
}

BENCHMARK(BM_ChooseAMillionFilesInStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChooseAMillionFilesToCopy)->Unit(benchmark::kMillisecond);

} // namespace
