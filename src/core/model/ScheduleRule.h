#pragma once

#include "core/store/ManagedObject.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace vorn::model {

class Script;

// One schedule of a script: answers the next run time after a given moment. Times of day are
// wall-clock times of the local time zone, and answers are local dates.
class ScheduleRule : public store::ManagedObject {
public:
    // The base asks nextRunFromDate(); kinds that need the script override this one.
    virtual std::optional<QDateTime> nextRunFromDate(const std::optional<QDateTime>& date,
                                                     const Script& script) const;
    // The first run strictly after date; none when the rule never runs. Abstract in the base.
    virtual std::optional<QDateTime> nextRunFromDate(const std::optional<QDateTime>& date) const;
    // One line for the schedule list.
    virtual QString stringValue() const;
};

} // namespace vorn::model
