#pragma once

namespace vorn::daemon {

// Runs as the background daemon until SIGTERM: the store registry, the scheduler, the
// file-system monitor with its monitor service, the status service, and the saving of the
// monitor-data stores every 60 seconds. Needs a QCoreApplication. Returns 1 when a component
// can't be started, else the event loop's status (0 after SIGTERM).
int runDaemon();

} // namespace vorn::daemon
