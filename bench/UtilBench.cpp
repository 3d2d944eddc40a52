#include "core/util/UserDefaults.h"

#include <benchmark/benchmark.h>

// Attribute code reads its switches per item; the lookup must stay cheap.
static void BM_UserDefaultsBoolLookup(benchmark::State& state) {
    auto defaults = vorn::UserDefaults::atPath(QStringLiteral("/dev/null/unused.conf"));
    defaults->registerDefaults({{QStringLiteral("IgnoreXattrs"), QStringLiteral("NO")}});
    for (auto _ : state)
        benchmark::DoNotOptimize(defaults->boolValue(QStringLiteral("IgnoreXattrs")));
}
BENCHMARK(BM_UserDefaultsBoolLookup);
