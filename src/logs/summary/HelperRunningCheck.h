#pragma once

#include <QObject>

#include <functional>

namespace vorn::logs {

// Whether the installed daemon is running, asked without waiting: its unit as systemctl
// (through the outside-program runner) tells it, then whether anyone owns its status service's
// name on the system bus. `notRunning` is called, on the event loop and never once `context` is
// gone, only when one of them says the daemon isn't running; a systemctl that can't be run and
// a bus that doesn't answer in time are no news.
void checkHelperRunning(QObject* context, std::function<void()> notRunning);

} // namespace vorn::logs
