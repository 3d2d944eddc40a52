#include "app/ApplicationMain.h"

int main(int argc, char** argv) {
    // The run-log reader's class for "RunLog" and the main window's panes join here as they come.
    return vorn::app::applicationMain(argc, argv, vorn::app::ApplicationParts{});
}
