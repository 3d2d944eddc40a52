#include "app/ApplicationMain.h"
#include "app/migration/UpdateScripts.h"

int main(int argc, char** argv) {
    // The run-log reader's class for "RunLog" and the main window's panes join here as they come.
    vorn::app::ApplicationParts parts;
    parts.migrationChain = &vorn::app::UpdateScripts::runChain;
    return vorn::app::applicationMain(argc, argv, std::move(parts));
}
