/*
 * Holds one filter, built on first use; references handed out earlier see each later change.
 */
#include "logs/reader/LogFilter.h"

namespace vorn::logs {

namespace {
LogFilter& shared() {
    static LogFilter filter;
    return filter;
}
} // namespace

const LogFilter& currentLogFilter() {
    return shared();
}

void setCurrentLogFilter(const LogFilter& filter) {
    shared() = filter;
}

} // namespace vorn::logs
