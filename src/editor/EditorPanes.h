#pragma once

#include "app/panes/ScriptsPane.h"

#include <memory>

namespace vorn::app {
class AppShell;
}

namespace vorn::editor {

// The factories the program hands the shell for the panes the editor makes.
std::unique_ptr<app::ScriptsPane> makeScriptsPane(app::AppShell& shell);

} // namespace vorn::editor
