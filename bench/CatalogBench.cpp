/*
 * Times turning one large catalog tree into a byte archive and reading it back, each as a
 * benchmark of its own. The tree, or the archive to read, is made once before the timed loop, so
 * only the conversion counts.
 */
#include "core/catalog/CatalogArchive.h"
#include "core/catalog/CatalogTestTrees.h"

#include <benchmark/benchmark.h>

// A catalog mirrors the whole tree of a script: a million files must load and save in seconds.
namespace {
const std::vector<int> kMillionNodes{100, 100, 100};
}

static void BM_ArchiveCatalog(benchmark::State& state) {
    const auto tree = vorn::test::makeCatalogTree(kMillionNodes);
    std::size_t bytes = 0;
    for (auto _ : state)
        bytes = std::size_t(vorn::archiveCatalog(*tree).size());
    // The invariant rate multiplies the node count by the iterations before dividing by the time:
    // three passes over N nodes in 6 s give N/2 per second.
    state.counters["nodes/s"] = benchmark::Counter(double(vorn::test::countCatalogNodes(*tree)),
                                                   benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_ArchiveCatalog)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_UnarchiveCatalog(benchmark::State& state) {
    const QByteArray archive = vorn::archiveCatalog(*vorn::test::makeCatalogTree(kMillionNodes));
    std::size_t nodes = 0;
    for (auto _ : state) {
        auto tree = vorn::unarchiveCatalog(archive);
        if (!tree)
            state.SkipWithError("catalog did not read back");
        else
            nodes = vorn::test::countCatalogNodes(**tree);
    }
    state.counters["nodes/s"] =
        benchmark::Counter(double(nodes), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_UnarchiveCatalog)->Unit(benchmark::kMillisecond)->Iterations(3);
