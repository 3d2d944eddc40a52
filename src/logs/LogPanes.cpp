/*
 * Builds the concrete panes behind the app's pane interfaces and hands each to the caller to own.
 */
#include "logs/LogPanes.h"

#include "app/base/AppShell.h"
#include "app/base/ScriptQueue.h"
#include "logs/inspector/InspectorController.h"
#include "logs/outline/LogDataSource.h"
#include "logs/summary/SummaryController.h"

namespace vorn::logs {

std::unique_ptr<app::LogPane> makeLogPane(app::AppShell& shell) {
    return std::make_unique<LogDataSource>(shell);
}

std::unique_ptr<app::InspectorPane> makeInspectorPane(app::AppShell& shell) {
    // The callback holds the shell by reference, so the shell must outlive the inspector.
    return std::make_unique<InspectorController>(
        [&shell](const QString& uuid) { return shell.runQueue().scriptStatus(uuid); });
}

std::unique_ptr<app::SummaryPane> makeSummaryPane(app::AppShell& shell) {
    return std::make_unique<SummaryController>(shell);
}

} // namespace vorn::logs
