#include "BenchItemScript.h"

#include "engine/items/Item.h"
#include "engine/items/ItemPreviewing.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <optional>

// The window refilters the whole preview each time the user ticks an action or types a letter
// of the search text: on a million items that must feel immediate.
namespace {

// 100 folders of 100 folders of 100 files; every tenth file copied, the rest unchanged.
void buildTree(vorn::engine::Item& top) {
    char name[32];
    top.setAction(6, 0);
    for (int i = 0; i < 100; ++i) {
        std::snprintf(name, sizeof name, "Folder %03d", i);
        auto& folder = top.addChild(std::string_view(name));
        folder.setAction(6, 0);
        for (int j = 0; j < 100; ++j) {
            std::snprintf(name, sizeof name, "Album %03d", j);
            auto& album = folder.addChild(std::string_view(name));
            album.setAction(6, 0);
            album.reserveChildren(100);
            for (int k = 0; k < 100; ++k) {
                std::snprintf(name, sizeof name, "IMG_%06d.jpg", i * 10000 + j * 100 + k);
                album.addChild(std::string_view(name)).setAction(k % 10 == 0 ? 3 : 0, 0);
            }
        }
    }
}

void filterMillion(benchmark::State& state, std::optional<QString> search) {
    BenchItemScript script;
    auto top = std::move(vorn::engine::Item::makeTop(script)).value();
    buildTree(*top);
    for (auto _ : state) {
        quint32 hidden = 0;
        benchmark::DoNotOptimize(vorn::engine::filterWithString(*top, search, 0x41, hidden));
        benchmark::DoNotOptimize(hidden);
    }
    state.SetItemsProcessed(state.iterations() * 1'010'101);
}

} // namespace

static void BM_FilterMillionItemsByAction(benchmark::State& state) {
    filterMillion(state, std::nullopt);
}
BENCHMARK(BM_FilterMillionItemsByAction)->Unit(benchmark::kMillisecond);

static void BM_FilterMillionItemsBySearchText(benchmark::State& state) {
    filterMillion(state, QStringLiteral("img_0042"));
}
BENCHMARK(BM_FilterMillionItemsBySearchText)->Unit(benchmark::kMillisecond);
