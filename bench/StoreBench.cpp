/*
 * Measures an object store on disk with 100,000 small objects of one entity: writing them, reading
 * them into new contexts, and reading them again into the context that already has them. The
 * benchmarks share one model and one insert helper, so they work on the same data. Each opens a
 * store in its own temporary folder, makes contexts over it and moves setup and context teardown
 * off the clock where these would fall inside the loop. A failed save or an unexpected row count
 * marks the benchmark as failed.
 */
#include "core/store/ManagedObject.h"
#include "core/store/Model.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"
#include "support/TempDir.h"

#include <QDateTime>

#include <benchmark/benchmark.h>

using namespace vorn::store;

namespace {

constexpr int kObjects = 100000;

// The entity and attribute names here must match the strings looked up in insertNodes and in the
// fetches, since nothing but the text ties them together.
Model benchModel() {
    return Model::build(QStringLiteral("Bench_v1"),
                        {{.name = "Node",
                          .attributes = {{.name = "name", .type = AttributeType::String},
                                         {.name = "modified", .type = AttributeType::Date},
                                         {.name = "event", .type = AttributeType::Int32},
                                         {.name = "size", .type = AttributeType::Int64}}}});
}

std::shared_ptr<ObjectStore> openStore(const QString& path) {
    return ObjectStore::open(path, benchModel(), OpenMode::ReadWriteCreate).value();
}

void insertNodes(ObjectContext& context, int count) {
    // The attributes are looked up once, before the loop, so the loop pays for setting values and
    // not for finding names. The references point into the context's model and are used only while
    // the context is alive.
    const Entity& node = context.model().requireEntity(u"Node");
    const Attribute& name = *node.attribute(u"name");
    const Attribute& modified = *node.attribute(u"modified");
    const Attribute& event = *node.attribute(u"event");
    const Attribute& size = *node.attribute(u"size");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < count; ++i) {
        ManagedObject* o = context.insert(QStringLiteral("Node"));
        o->setValue(name, QStringLiteral("file-%1.txt").arg(i));
        o->setValue(modified, now);
        o->setValue(event, i % 7);
        // Widening before the multiplication keeps the product 64-bit, as the attribute is. The
        // last of 100,000 objects gets 99,999 * 4096 = 409,595,904; a 32-bit product would
        // overflow from i = 524,288.
        o->setValue(size, qlonglong(i) * 4096);
    }
}

} // namespace

// Inserting 100,000 small objects into a context and saving them in one transaction.
static void BM_StoreInsertAndSave100k(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        // A new folder for each iteration means every save goes into an empty store, so later
        // iterations don't slow down on rows left by earlier ones.
        vorn::test::TempDir dir;
        auto store = openStore(dir.filePath(QStringLiteral("bench.vorndata")));
        auto context = ObjectContext::create(store).value();
        state.ResumeTiming();
        insertNodes(*context, kObjects);
        if (!context->save().ok()) state.SkipWithError("save failed");
        state.PauseTiming();
        context.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_StoreInsertAndSave100k)->Unit(benchmark::kMillisecond);

// Fetching 100,000 small objects into a fresh context, every value read once.
static void BM_StoreFetch100k(benchmark::State& state) {
    vorn::test::TempDir dir;
    auto store = openStore(dir.filePath(QStringLiteral("bench.vorndata")));
    {
        // The writing context ends with this block, so the contexts in the loop start without its
        // objects and have to read the rows from the store.
        auto context = ObjectContext::create(store).value();
        insertNodes(*context, kObjects);
        if (!context->save().ok()) state.SkipWithError("save failed");
    }
    for (auto _ : state) {
        auto context = ObjectContext::create(store).value();
        auto nodes = context->fetch(QStringLiteral("Node"));
        if (!nodes.ok() || nodes->size() != kObjects) state.SkipWithError("fetch failed");
        qint64 total = 0;
        const Attribute& size = *context->model().requireEntity(u"Node").attribute(u"size");
        for (ManagedObject* o : *nodes)
            total += o->value(size).toLongLong();
        // Using the sum keeps the compiler from dropping the loop that reads the values.
        benchmark::DoNotOptimize(total);
        state.PauseTiming();
        context.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_StoreFetch100k)->Unit(benchmark::kMillisecond);

// Fetching again in the same context: every row meets its registered object (staleness 0).
static void BM_StoreRefetch100k(benchmark::State& state) {
    vorn::test::TempDir dir;
    auto store = openStore(dir.filePath(QStringLiteral("bench.vorndata")));
    // One context serves both the inserts and every timed fetch and is never reset in the loop; a
    // context per iteration would turn this into BM_StoreFetch100k.
    auto context = ObjectContext::create(store).value();
    insertNodes(*context, kObjects);
    if (!context->save().ok()) state.SkipWithError("save failed");
    context->setStalenessInterval(0.001);
    for (auto _ : state) {
        auto nodes = context->fetch(QStringLiteral("Node"));
        if (!nodes.ok() || nodes->size() != kObjects) state.SkipWithError("fetch failed");
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_StoreRefetch100k)->Unit(benchmark::kMillisecond);
