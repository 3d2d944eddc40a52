#pragma once

#include "core/store/ManagedObject.h"

#include <QDateTime>

#include <optional>

namespace vorn::model {

class Script;

// One schedule of a script: answers the next run time after a given moment.
class ScheduleRule : public store::ManagedObject {
public:
    // The base asks nextRunFromDate(); kinds that need the script override this one.
    virtual std::optional<QDateTime> nextRunFromDate(const std::optional<QDateTime>& date,
                                                     const Script& script) const;
    // The first run strictly after date; none when the rule never runs. Abstract in the base.
    virtual std::optional<QDateTime> nextRunFromDate(const std::optional<QDateTime>& date) const;
};

} // namespace vorn::model
