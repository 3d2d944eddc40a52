#pragma once

#include "core/model/AbstractRunLog.h"

#include <QList>

namespace vorn::model {

class RunLog;

// The record of a batch run: it only gathers the records of its members' runs ("scriptRuns");
// its counts are derived from theirs.
class BatchRunLog : public AbstractRunLog {
public:
    QList<RunLog*> scriptRuns() const;

    // Sums over the member runs.
    quint32 numSuccesses() const override;
    quint32 numWarnings() const override;
    quint32 numErrors() const override;
    // The members' common value; false when they disagree or there are none.
    bool numEventsAreValid() const override;

    // "<member script name>:\n<member live log>\n\n" for each member run, by start time.
    std::optional<QString> liveLogString() const override;
};

} // namespace vorn::model
