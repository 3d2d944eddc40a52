#include "logs/LogPanes.h"

#include "app/AppShell.h"
#include "app/ScriptQueue.h"
#include "logs/InspectorController.h"
#include "logs/LogDataSource.h"
#include "logs/SummaryController.h"

namespace vorn::logs {

std::unique_ptr<app::LogPane> makeLogPane(app::AppShell& shell) {
    return std::make_unique<LogDataSource>(shell);
}

std::unique_ptr<app::InspectorPane> makeInspectorPane(app::AppShell& shell) {
    return std::make_unique<InspectorController>(
        [&shell](const QString& uuid) { return shell.runQueue().scriptStatus(uuid); });
}

std::unique_ptr<app::SummaryPane> makeSummaryPane(app::AppShell& shell) {
    return std::make_unique<SummaryController>(shell);
}

} // namespace vorn::logs
