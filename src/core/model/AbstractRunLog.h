#pragma once

#include "core/store/ManagedObject.h"
#include "core/util/Error.h"

#include <QDateTime>

#include <optional>

namespace vorn::model {

// The record of one run in the store.
class AbstractRunLog : public store::ManagedObject {
public:
    QString uuid() const { return value(u"uuid").toString(); }
    QDateTime startTime() const { return value(u"startTime").toDateTime(); }
    void setStartTime(const QDateTime& time) { setValue(u"startTime", time); }
    QDateTime endTime() const { return value(u"endTime").toDateTime(); }
    int result() const { return value(u"result").toInt(); }

    // Entries and events of the run. Only the engine's run-log writer records them; elsewhere
    // (the application, the daemon) they are dropped, so model code can report unconditionally.
    virtual void beginLogEntry(const std::optional<QString>& subpath, quint8 action, const QVariantMap& details = {});
    virtual void eventWithEventCode(qint32 code, const std::optional<Error>& error = std::nullopt,
                                    const QVariantMap& details = {});
    virtual void endLogEntry();
    // A problem that belongs to no single item: an entry without subpath, action 5, holding the event.
    void logGlobalEvent(qint32 code, const std::optional<Error>& error = std::nullopt, const QVariantMap& details = {});

protected:
    void awakeFromInsert() override;
};

// The record of a batch run: its members' runs are in "scriptRuns".
class BatchRunLog : public AbstractRunLog {};

} // namespace vorn::model
