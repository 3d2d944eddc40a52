#include "engine/EngineMain.h"

#include <cstdio>

namespace vorn::engine {

namespace {
int printUsage(const char* programName) {
    std::printf("Usage: %s <pathToStore> <script name/UUID> [-i]\n", programName);
    return 1;
}
} // namespace

int engineMain(int argc, char** argv) {
    if (argc < 3) return printUsage(argc > 0 ? argv[0] : "vorn-engine");
    std::fprintf(stderr, "Runs are not available in this build yet.\n");
    return 1;
}

} // namespace vorn::engine
