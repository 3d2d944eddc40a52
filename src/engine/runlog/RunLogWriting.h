#pragma once
// TEMPORARY STAND-IN until the run-log writer lands; replaced at merge.
#include "core/model/AbstractRunLog.h"
#include <QVariantMap>
#include <optional>
namespace vorn::engine {
class RunLogWriting : public model::AbstractRunLog {
public:
    bool openLogFileAndWriteHeader() { return true; }
    quint64 logDetailsDictionary(const std::optional<QVariantMap>&) { return 0; }
    quint32 numEventsWithSeverity(int) const { return 0; }
    void endRun() { setValue(u"endTime", QDateTime::currentDateTime()); }
};
} // namespace vorn::engine
