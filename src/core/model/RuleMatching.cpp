/*
 * Holds the clock, the list of faults and the group depth that criteria share during a run. Each
 * successful enterGroup() must be paired with one leaveGroup().
 */
#include "core/model/RuleMatching.h"

#include "core/util/Log.h"

namespace vorn::model {

RuleMatching::RuleMatching() : RuleMatching([] { return QDateTime::currentDateTime(); }) {}

RuleMatching::RuleMatching(Clock now) : now_(std::move(now)) {}

void RuleMatching::reportStoredFault(const QString& message) {
    if (seen_.contains(message)) return;
    seen_.insert(message);
    reported_.append(message);
    logMessage(message);
}

bool RuleMatching::enterGroup() {
    if (groupDepth_ >= kDeepestGroups) {
        reportStoredFault(QStringLiteral("A rule's criteria are nested more than %1 deep: they "
                                         "contain themselves, and match nothing")
                              .arg(kDeepestGroups));
        // The depth isn't raised here, so a refused caller must not call leaveGroup().
        return false;
    }
    ++groupDepth_;
    return true;
}

} // namespace vorn::model
