#pragma once

#include "app/panes/LogPane.h"

#include <memory>

namespace vorn::app {
class AppShell;
}

namespace vorn::logs {

// The factory the program hands the shell for the log pane.
std::unique_ptr<app::LogPane> makeLogPane(app::AppShell& shell);

} // namespace vorn::logs
