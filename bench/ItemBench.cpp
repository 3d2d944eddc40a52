#include "BenchItemScript.h"

#include "core/catalog/CatalogNode.h"
#include "engine/items/ConcreteItem.h"
#include "engine/items/Item.h"
#include "engine/items/ItemMemory.h"
#include "engine/items/ItemScript.h"
#include "engine/roots/ConcreteRoot.h"
#include "support/TempDir.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

// A preview of a million items stays in memory for as long as the user looks at it: the bytes
// each item costs decide whether a large tree can be previewed at all.
//
// heapBytes/item is the growth of the memory in use while the tree is built, over the items made:
// the heap's (mallinfo2's uordblks: whole malloc chunks, their headers and rounding included)
// and the item memory's; every block an item makes counts, its slot in the parent's child list
// too. peakRSS/item is the same from the
// process's peak resident size.
namespace {

using vorn::engine::ConcreteItem;
using vorn::engine::ConcreteRoot;
using vorn::engine::Item;
namespace itemMemory = vorn::engine::itemMemory;

// The process's peak resident size in bytes.
double peakResidentBytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) * 1024.0;
    return 0;
}

// The object the scan keeps for an item on one root, with the path the scan gives it; its
// snapshot is dropped after each scan step, so none is made.
struct ScannedObject : ConcreteItem {
    static std::unique_ptr<ConcreteItem> at(ConcreteRoot& root, const std::string& relative) {
        return assumedAt(root, relative);
    }
};

// Both roots of a two-root preview, in folders with paths as long as a user's usual ones.
struct Roots {
    Roots() {
        for (std::size_t i = 0; i < roots.size(); ++i) {
            const QString folder = dir.makeFolder(i == 0 ? QStringLiteral("home/Pictures")
                                                         : QStringLiteral("backup/Pictures"));
            (void)roots[i].open(QFile::encodeName(folder).toStdString());
        }
    }
    vorn::test::TempDir dir;
    std::array<ConcreteRoot, 2> roots;
};

// Gives the item the objects the scan finds on every root, as for a tree both roots hold.
void addObjects(Item& item, Roots* roots, const std::string& relative) {
    if (!roots) return;
    for (std::size_t i = 0; i < roots->roots.size(); ++i)
        item.setConcreteItem(int(i), ScannedObject::at(roots->roots[i], relative));
}

std::string joined(const std::string& folder, const char* name) {
    return folder.empty() ? std::string(name) : folder + '/' + name;
}

// 100 folders of 100 folders of 100 files, each name as long as a typical file name; a leaf
// counted under its action as the preview's statistics count it.
std::size_t buildTree(Item& top, Roots* roots) {
    std::size_t count = 1;
    char name[32];
    addObjects(top, roots, {});
    top.reserveChildren(100);
    for (int i = 0; i < 100; ++i) {
        std::snprintf(name, sizeof name, "Folder %03d", i);
        auto& folder = top.addChild(std::string_view(name));
        const std::string folderPath = joined({}, name);
        addObjects(folder, roots, folderPath);
        folder.reserveChildren(100);
        ++count;
        for (int j = 0; j < 100; ++j) {
            std::snprintf(name, sizeof name, "Album %03d", j);
            auto& album = folder.addChild(std::string_view(name));
            const std::string albumPath = joined(folderPath, name);
            addObjects(album, roots, albumPath);
            album.reserveChildren(100);
            ++count;
            for (int k = 0; k < 100; ++k) {
                std::snprintf(name, sizeof name, "IMG_%06d.jpg", i * 10000 + j * 100 + k);
                auto& leaf = album.addChild(std::string_view(name));
                addObjects(leaf, roots, joined(albumPath, name));
                leaf.setAction(3, 40);
                leaf.setCountForAction(3, 1);
                ++count;
            }
            album.setAction(6, 13);
        }
        folder.setAction(6, 13);
    }
    return count;
}

void measureTree(benchmark::State& state, Roots* roots) {
    BenchItemScript script;
    double heapPerItem = 0, peakPerItem = 0;
    std::size_t items = 0;
    for (auto _ : state) {
        const double peakBefore = peakResidentBytes();
        const std::size_t heapBefore = mallinfo2().uordblks + itemMemory::bytesInUse();
        auto top = std::move(Item::makeTop(script)).value();
        items = buildTree(*top, roots);
        heapPerItem =
            double(mallinfo2().uordblks + itemMemory::bytesInUse() - heapBefore) / double(items);
        peakPerItem = (peakResidentBytes() - peakBefore) / double(items);
    }
    state.counters["items"] = double(items);
    state.counters["heapBytes/item"] = heapPerItem;
    state.counters["peakRSS/item"] = peakPerItem;
}

} // namespace

// The items alone, without the objects the scan adds.
static void BM_BuildMillionItemTree(benchmark::State& state) {
    measureTree(state, nullptr);
}
BENCHMARK(BM_BuildMillionItemTree)->Unit(benchmark::kMillisecond)->Iterations(1);

// The items as a two-root preview holds them: each with its object on both roots.
static void BM_BuildMillionItemPreview(benchmark::State& state) {
    Roots roots;
    measureTree(state, &roots);
}
BENCHMARK(BM_BuildMillionItemPreview)->Unit(benchmark::kMillisecond)->Iterations(1);
