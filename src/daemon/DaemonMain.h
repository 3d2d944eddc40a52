#pragma once

namespace vorn::daemon {

// The daemon program: "--install", "--remove" (root only), or no argument to run as the daemon.
int daemonMain(int argc, char** argv);

} // namespace vorn::daemon
