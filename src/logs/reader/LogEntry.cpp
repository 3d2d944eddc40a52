/*
 * Gives an entry's two translated fixed lines, and answers a filter from the entry's own flag,
 * ignoring the flags passed.
 */
#include "logs/reader/LogEntry.h"

#include <QCoreApplication>

namespace vorn::logs {

QString LogEntry::line1Text() const {
    return QCoreApplication::translate("LogEntry", "Line 1");
}

QString LogEntry::line2Text() const {
    return QCoreApplication::translate("LogEntry", "Line 2");
}

bool LogEntry::filterWithFlags(std::uint16_t) const {
    return matchesFiltering;
}

} // namespace vorn::logs
