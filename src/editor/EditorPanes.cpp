#include "editor/EditorPanes.h"

#include "editor/rules/RuleTabs.h"
#include "editor/schedules/SchedulePaneView.h"
#include "editor/scripts/ScriptsListPane.h"
#include "editor/settings/BeforeAfterPane.h"
#include "editor/settings/ProSettingsView.h"

namespace vorn::editor {

std::unique_ptr<app::ScriptsPane> makeScriptsPane(app::AppShell& shell) {
    return std::make_unique<ScriptsListPane>(shell);
}

std::unique_ptr<app::SettingsPane> makeSettingsPane(app::AppShell& shell) {
    auto view = std::make_unique<ProSettingsView>(shell);
    // The editors of the rules, the archive rules, the before and after actions and the
    // schedule put themselves into the view's tabs here.
    addRuleTabs(shell, *view);
    addBeforeAfterTab(shell, *view);
    return view;
}

std::unique_ptr<app::SchedulePane> makeSchedulePane(app::AppShell& shell) {
    return std::make_unique<SchedulePaneView>(shell);
}

} // namespace vorn::editor
