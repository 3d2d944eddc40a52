#pragma once

#include <QString>

namespace vorn::engine {

// Shows a desktop notice through notify-send and waits for it. Notices are a courtesy: a
// missing tool or a session without a notification service is ignored.
void notifyWithTitle(const QString& title, const QString& description, bool sticky);

} // namespace vorn::engine
