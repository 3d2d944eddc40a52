#include "core/model/RunScript.h"
#include "core/model/ScriptsModel.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"
#include "core/util/Log.h"
#include "daemon/registry/StoreRegistry.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

using namespace vorn;

namespace {

// A registered user's store of `scripts` scripts, and the registry that reads it.
struct RegisteredStore {
    explicit RegisteredStore(int scripts) {
        setLogToStderr(false);
        path = users.filePath(QStringLiteral("Vorn6Pro.vorndata"));
        auto opened = store::ObjectStore::open(path, model::scriptsModelWithClasses(),
                                               store::OpenMode::ReadWriteCreate)
                          .value();
        auto context = store::ObjectContext::create(opened).value();
        for (int i = 0; i < scripts; ++i)
            context->insertAs<model::RunScript>(QStringLiteral("RunScript"))
                ->setName(QStringLiteral("Script %1").arg(i));
        (void)context->save();
        registry.registerStoreLocation(path, ::geteuid());
    }

    test::TempDir users;
    test::TempDir system;
    QString path;
    daemon::StoreRegistry registry{system.path()};
};

} // namespace

// The application saved its store: the daemon copies it, opens the copy and fetches its
// scripts, as a scheduler pass then reads them.
static void BM_RefreshAndFetchScripts(benchmark::State& state) {
    RegisteredStore s(int(state.range(0)));
    for (auto _ : state) {
        s.registry.refreshStoreAtPath(s.path);
        benchmark::DoNotOptimize(s.registry.storeForPath(s.path)->scripts());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RefreshAndFetchScripts)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);
