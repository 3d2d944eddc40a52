#pragma once

#include "core/store/ManagedObject.h"

#include <QDateTime>

namespace vorn::model {

// The record of one run in the store.
class AbstractRunLog : public store::ManagedObject {
public:
    QString uuid() const { return value(u"uuid").toString(); }
    QDateTime startTime() const { return value(u"startTime").toDateTime(); }
    void setStartTime(const QDateTime& time) { setValue(u"startTime", time); }
    QDateTime endTime() const { return value(u"endTime").toDateTime(); }
    int result() const { return value(u"result").toInt(); }

protected:
    void awakeFromInsert() override;
};

// The record of a batch run: its members' runs are in "scriptRuns".
class BatchRunLog : public AbstractRunLog {};

} // namespace vorn::model
