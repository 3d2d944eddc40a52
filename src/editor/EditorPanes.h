#pragma once

#include "app/panes/SchedulePane.h"
#include "app/panes/ScriptsPane.h"
#include "app/panes/SettingsPane.h"

#include <memory>

namespace vorn::app {
class AppShell;
}

namespace vorn::editor {

// The factories the program hands the shell for the panes the editor makes.
std::unique_ptr<app::ScriptsPane> makeScriptsPane(app::AppShell& shell);
// The settings of the selected script, with the parts of the editor that fill its tabs.
std::unique_ptr<app::SettingsPane> makeSettingsPane(app::AppShell& shell);
// The Pro edition's schedule editor.
std::unique_ptr<app::SchedulePane> makeSchedulePane(app::AppShell& shell);

} // namespace vorn::editor
