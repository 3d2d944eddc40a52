#include "engine/items/ConcreteItem.h"
#include "engine/roots/ConcreteRoot.h"
#include "engine/roots/ReplaceIntents.h"
#include "support/TempDir.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace vorn;

namespace {

constexpr int kFiles = 10000;
constexpr int kCopies = 1000;

std::vector<std::string> makeFiles(const test::TempDir& dir, const QString& folder, int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        names.push_back("file-" + std::to_string(i) + ".txt");
        dir.writeFile(folder + QLatin1Char('/') + QString::fromStdString(names.back()), "content");
    }
    return names;
}

engine::ConcreteRoot& openRoot(engine::ConcreteRoot& root, const test::TempDir& dir,
                               const QString& folder) {
    (void)root.open(QFile::encodeName(dir.filePath(folder)).toStdString());
    return root;
}

} // namespace

// Looking up every child of a folder of 10,000 files by name, with its attributes, as the scan
// looks up each name on each root, holding the folder it works on open.
static void BM_ChildLookup10k(benchmark::State& state) {
    test::TempDir dir;
    const std::vector<std::string> names = makeFiles(dir, QStringLiteral("root"), kFiles);
    engine::ConcreteRoot root;
    openRoot(root, dir, QStringLiteral("root"));
    auto top = engine::ConcreteItem::make(root, {}).value();
    (void)top->holdOpen();
    for (auto _ : state)
        for (const std::string& name : names)
            benchmark::DoNotOptimize(top->concreteChildNamed(name, false));
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_ChildLookup10k)->Unit(benchmark::kMillisecond);

// Replacing 1,000 small files with new copies: temporary copy, flush, exchange, and deleting
// the replaced object, as a run copying changed files does.
static void BM_CopyOverExisting1k(benchmark::State& state) {
    test::TempDir dir;
    const std::vector<std::string> names = makeFiles(dir, QStringLiteral("src"), kCopies);
    makeFiles(dir, QStringLiteral("dst"), kCopies);
    engine::ConcreteRoot source;
    engine::ConcreteRoot destination;
    openRoot(source, dir, QStringLiteral("src"));
    openRoot(destination, dir, QStringLiteral("dst"));
    auto from = engine::ConcreteItem::make(source, {}).value();
    auto into = engine::ConcreteItem::make(destination, {}).value();
    for (auto _ : state)
        for (const std::string& name : names) {
            auto file = from->concreteChildNamed(name, false).value();
            auto placed = into->createCItem(name, *file, false).value();
            (void)placed.replaced->deleteObject();
        }
    state.SetItemsProcessed(state.iterations() * kCopies);
}
BENCHMARK(BM_CopyOverExisting1k)->Unit(benchmark::kMillisecond);
