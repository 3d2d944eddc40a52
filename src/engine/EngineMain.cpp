/*
 * Start-up of the engine process: it prepares process-wide state, then the first argument decides
 * between runMaintenanceOption and runMode, whose result becomes the return value.
 */
#include "engine/EngineMain.h"

#include "core/util/Log.h"
#include "engine/MaintenanceOptions.h"
#include "engine/ProcessIdentity.h"
#include "engine/RunMode.h"
#include "engine/base/EngineProcess.h"
#include "engine/base/OutOfMemory.h"

#include <cstdio>
#include <cstring>

namespace vorn::engine {

namespace {
int printUsage(const char* programName) {
    std::printf("Usage: %s <pathToStore> <script name/UUID> [-i]\n", programName);
    return 1;
}
} // namespace

int engineMain(int argc, char** argv) {
    installOutOfMemoryEnd();
    // Asked before anything changes the ids: after runMode has switched user they can match, and
    // settingsFileForRun still needs this answer.
    engineProcess().environmentCleaned = cleanEnvironmentIfSetuid();
    setLogIdentity(QStringLiteral("vorn-engine"));
    const char* programName = argc > 0 ? argv[0] : "vorn-engine";
    if (argc >= 2 && std::strncmp(argv[1], "--", 2) == 0) return runMaintenanceOption(argc, argv);
    if (argc < 3 || argc > 4) return printUsage(programName);
    return runMode(argc, argv);
}

} // namespace vorn::engine
