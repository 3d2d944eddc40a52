#pragma once

#include <QString>

namespace vorn::app {

class AlertPresenter;

// "Crash Reports" in the user's support folder.
QString crashReportsFolder();

// From now on a fatal signal (a segmentation fault, an abort...) writes a report file into the
// folder, named for this run, before the process dies as it would have.
void installCrashHandler(const QString& folder);

// Tells the user of each report written since the last launch, once, offering to show it.
void offerCrashReports(AlertPresenter& alerts, const QString& folder = crashReportsFolder());

} // namespace vorn::app
