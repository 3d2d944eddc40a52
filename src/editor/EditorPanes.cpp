#include "editor/EditorPanes.h"

#include "editor/ScriptsListPane.h"

namespace vorn::editor {

std::unique_ptr<app::ScriptsPane> makeScriptsPane(app::AppShell& shell) {
    return std::make_unique<ScriptsListPane>(shell);
}

} // namespace vorn::editor
