#include "core/monitor/MonitorEvents.h"

#include "core/util/InternalError.h"

#include <random>
#include <string>

namespace vorn::monitor {

std::optional<quint16> mergedEvent(quint16 recorded, quint16 change) {
    if (change < kCreated || change > kModified)
        throw InternalErrorException("Not a change to record: " + std::to_string(change));
    switch (recorded) {
    case kNoEvent:
        return change;
    case kCreated:
        if (change == kDeleted) return std::nullopt;
        return kCreated;
    case kDeleted:
        return change == kDeleted ? kDeleted : kModified;
    default: // modified, or a value this code never writes
        return change == kDeleted ? kDeleted : kModified;
    }
}

quint16 foldedEvent(quint16 mine, quint16 theirs) {
    // A value this code never writes (a damaged store) is taken for the safest one.
    if (mine > kModified) mine = kModified;
    if (theirs > kModified) theirs = kModified;
    if (mine == kNoEvent) return theirs;
    if (mine == kModified && theirs == kCreated) return kCreated;
    if (mine == kCreated && (theirs == kDeleted || theirs == kModified)) return kModified;
    return mine;
}

bool oneChanceIn(unsigned n) {
    thread_local std::minstd_rand generator{std::random_device{}()};
    return (generator() & (n - 1)) == 0;
}

} // namespace vorn::monitor
