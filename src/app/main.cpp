/*
 * Program entry: collects the pane makers, log and schedule classes and migration chain of the
 * other modules in one ApplicationParts and hands it to applicationMain(), whose result is the
 * exit code.
 */
#include "app/migration/UpdateScripts.h"
#include "app/startup/ApplicationMain.h"
#include "core/store/Model.h"
#include "daemon/schedules/ScheduleClasses.h"
#include "editor/EditorPanes.h"
#include "logs/LogPanes.h"
#include "logs/reader/BatchRunLogReading.h"
#include "logs/reader/RunLogReading.h"

int main(int argc, char** argv) {
    // The main window's panes join here as they come.
    vorn::app::ApplicationParts parts;
    // Captures nothing, so it stays valid after being moved away with the parts.
    parts.setEntityClasses = [](vorn::store::Model& model) {
        model.setClass<vorn::logs::RunLogReading>(QStringLiteral("RunLog"));
        model.setClass<vorn::logs::BatchRunLogReading>(QStringLiteral("BatchRunLog"));
        vorn::schedules::setScheduleRuleClasses(model);
    };
    parts.migrationChain = &vorn::app::UpdateScripts::runChain;
    parts.panes.scripts = &vorn::editor::makeScriptsPane;
    parts.panes.settings = &vorn::editor::makeSettingsPane;
    parts.panes.schedule = &vorn::editor::makeSchedulePane;
    parts.panes.log = &vorn::logs::makeLogPane;
    parts.panes.inspector = &vorn::logs::makeInspectorPane;
    parts.panes.summary = &vorn::logs::makeSummaryPane;
    // The parts are moved from here, so each must be set before this call.
    return vorn::app::applicationMain(argc, argv, std::move(parts));
}
