#pragma once

#include <QString>

namespace vorn::engine {

// Shows a desktop notice through notify-send without waiting for it, started on a thread of its
// own: the next notice waits for the one before (so they come in order), and a tool still running
// after 10 s is ended. Notices are a courtesy: a missing tool or a session without a notification
// service is ignored.
void notifyWithTitle(const QString& title, const QString& description, bool sticky);

// Waits until the last notice's tool has been started: before the process changes its user (the
// tool runs as the user who posted the notice) and before it ends.
void waitForNoticesStarted();

// Waits until the last notice's tool has ended (or is ended at its deadline).
void waitForLastNotice();

} // namespace vorn::engine
