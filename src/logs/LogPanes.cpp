#include "logs/LogPanes.h"

#include "logs/LogDataSource.h"

namespace vorn::logs {

std::unique_ptr<app::LogPane> makeLogPane(app::AppShell& shell) {
    return std::make_unique<LogDataSource>(shell);
}

} // namespace vorn::logs
