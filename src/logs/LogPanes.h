#pragma once

#include "app/panes/InspectorPane.h"
#include "app/panes/LogPane.h"
#include "app/panes/SummaryPane.h"

#include <memory>

namespace vorn::app {
class AppShell;
}

namespace vorn::logs {

// The factories the program hands the shell for the log pane, the inspector and the summary.
std::unique_ptr<app::LogPane> makeLogPane(app::AppShell& shell);
std::unique_ptr<app::InspectorPane> makeInspectorPane(app::AppShell& shell);
std::unique_ptr<app::SummaryPane> makeSummaryPane(app::AppShell& shell);

} // namespace vorn::logs
