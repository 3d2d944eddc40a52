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

} // namespace vorn::model
