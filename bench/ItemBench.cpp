#include "BenchItemScript.h"

#include "core/catalog/CatalogNode.h"
#include "engine/items/Item.h"
#include "engine/items/ItemScript.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <fstream>
#include <string>

// A preview of a million items stays in memory for as long as the user looks at it: the bytes
// each item costs decide whether a large tree can be previewed at all.
//
// heapBytes/item is the growth of the heap in use (mallinfo2's uordblks: whole malloc chunks, their
// headers and rounding included) while the tree is built, over the items made: every block an
// item makes counts, its slot in the parent's child list too. peakRSS/item is the same from the
// process's peak resident size.
namespace {

// The process's peak resident size in bytes.
double peakResidentBytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) * 1024.0;
    return 0;
}

// 100 folders of 100 folders of 100 files, each name as long as a typical file name.
std::size_t buildTree(vorn::engine::Item& top) {
    std::size_t count = 1;
    char name[32];
    top.reserveChildren(100);
    for (int i = 0; i < 100; ++i) {
        std::snprintf(name, sizeof name, "Folder %03d", i);
        auto& folder = top.addChild(std::string_view(name));
        folder.reserveChildren(100);
        ++count;
        for (int j = 0; j < 100; ++j) {
            std::snprintf(name, sizeof name, "Album %03d", j);
            auto& album = folder.addChild(std::string_view(name));
            album.reserveChildren(100);
            ++count;
            for (int k = 0; k < 100; ++k) {
                std::snprintf(name, sizeof name, "IMG_%06d.jpg", i * 10000 + j * 100 + k);
                album.addChild(std::string_view(name)).setAction(3, 40);
                ++count;
            }
            album.setAction(6, 13);
        }
        folder.setAction(6, 13);
    }
    return count;
}

} // namespace

static void BM_BuildMillionItemTree(benchmark::State& state) {
    BenchItemScript script;
    double heapPerItem = 0, peakPerItem = 0;
    std::size_t items = 0;
    for (auto _ : state) {
        const double peakBefore = peakResidentBytes();
        const std::size_t heapBefore = mallinfo2().uordblks;
        auto top = std::move(vorn::engine::Item::makeTop(script)).value();
        items = buildTree(*top);
        heapPerItem = double(mallinfo2().uordblks - heapBefore) / double(items);
        peakPerItem = (peakResidentBytes() - peakBefore) / double(items);
    }
    state.counters["items"] = double(items);
    state.counters["heapBytes/item"] = heapPerItem;
    state.counters["peakRSS/item"] = peakPerItem;
}
BENCHMARK(BM_BuildMillionItemTree)->Unit(benchmark::kMillisecond)->Iterations(1);
