// The window's benchmarks run as the window's tests do: on private buses, Qt's offscreen
// platform, and a QApplication made once before any benchmark.
#include "support/TestEnvironment.h"

#include <QApplication>

#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
    vorn::test::TestEnvironment environment;
    environment.start(); // before Qt reads the bus addresses and platform
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
