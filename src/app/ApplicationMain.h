#pragma once

namespace vorn::app {

// The application: opens the main window over the user's store.
int applicationMain(int argc, char** argv);

} // namespace vorn::app
