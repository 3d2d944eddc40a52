#pragma once

#include <functional>
#include <memory>

namespace vorn::app {

class AppShell;
class InspectorPane;
class LogPane;
class SchedulePane;
class ScriptsPane;
class SettingsPane;
class SummaryPane;

// Makes one pane of the main window for the shell. An empty factory, or one that answers
// nullptr, leaves a placeholder in the pane's place.
template <typename P> using PaneFactory = std::function<std::unique_ptr<P>(AppShell&)>;

struct PaneFactories {
    PaneFactory<ScriptsPane> scripts;
    PaneFactory<SettingsPane> settings;
    PaneFactory<LogPane> log;
    PaneFactory<SchedulePane> schedule;
    PaneFactory<SummaryPane> summary;
    PaneFactory<InspectorPane> inspector;
};

} // namespace vorn::app
