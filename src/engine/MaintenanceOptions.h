#pragma once

namespace vorn::engine {

// The "--" options: each does one thing and answers the process's exit status.
int runMaintenanceOption(int argc, char** argv);

} // namespace vorn::engine
