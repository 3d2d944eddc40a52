#pragma once

#include <QString>

namespace vorn::engine {

// Shows a desktop notice through notify-send without waiting for it. The notices go, in the
// order posted, to one process started at the first of them (xargs), which runs the tool for
// each in turn and ends a tool still running after 10 s; the engine only hands each notice over,
// and that process ends once the engine has gone and the last notice is shown. Notices are a
// courtesy: a missing tool or a session without a notification service is ignored.
void notifyWithTitle(const QString& title, const QString& description, bool sticky);

// Waits until the process that shows the notices has been started: before the process changes
// its user (the tool runs as the user who posted the first notice) and before it ends.
void waitForNoticesStarted();

// Waits until every notice posted has been shown (each tool ended, or ended at its deadline).
void waitForLastNotice();

} // namespace vorn::engine
