#pragma once

#include "core/store/ManagedObject.h"
#include "core/util/Error.h"

#include <QDateTime>

#include <optional>

namespace vorn::model {

class Script;

// The outcome of a run, as its record keeps it in "result".
enum RunResult : int {
    kRunResultCompleted = 0, // also a preview that became ready
    kRunResultFailed = 1,
    kRunResultCanceled = 2,
    kRunResultInProgress = 3, // a new record, until its run ends
    kRunResultCrashed = 4,    // the engine went away during the run (set by the application)
};

// The record of one run in the store: a RunLog (backed by its run-log files) or a BatchRunLog.
class AbstractRunLog : public store::ManagedObject {
public:
    QString uuid() const { return value(u"uuid").toString(); }
    QDateTime startTime() const { return value(u"startTime").toDateTime(); }
    void setStartTime(const QDateTime& time) { setValue(u"startTime", time); }
    QDateTime endTime() const { return value(u"endTime").toDateTime(); }
    int result() const { return value(u"result").toInt(); }
    void setResult(int result) { setValue(u"result", result); }
    qint32 enginePID() const { return value(u"enginePID").toInt(); }
    void setEnginePID(qint32 pid) { setValue(u"enginePID", pid); }
    Script* parentScript() const;

    // Events per severity, as stored (a batch answers for its members).
    virtual quint32 numSuccesses() const { return value(u"numSuccesses").toUInt(); }
    virtual quint32 numWarnings() const { return value(u"numWarnings").toUInt(); }
    virtual quint32 numErrors() const { return value(u"numErrors").toUInt(); }
    // Whether the three counts are final.
    virtual bool numEventsAreValid() const { return value(u"numEventsAreValid").toBool(); }
    // Stores final counts and marks them valid.
    void setEventCounts(quint32 successes, quint32 warnings, quint32 errors);
    // 0 successes, 1 warnings, 2 errors; any other severity 0.
    virtual quint32 numEventsWithSeverity(int severity) const;

    // The run is over: "endTime" becomes now. The engine's writer also finishes its files.
    virtual void endRun();
    // The run's live log text (what a mailed summary shows), or none when none is kept. Only the
    // engine's writer and batch records keep one; asking any other record is a programming error.
    virtual std::optional<QString> liveLogString() const;

    // Entries and events of the run. Only the engine's run-log writer records them; elsewhere
    // (the application, the daemon) they are dropped, so model code can report unconditionally.
    virtual void beginLogEntry(const std::optional<QString>& subpath, quint8 action,
                               const QVariantMap& details = {});
    virtual void eventWithEventCode(qint32 code, const std::optional<Error>& error = std::nullopt,
                                    const QVariantMap& details = {});
    virtual void endLogEntry();
    // A problem that belongs to no single item: an entry without subpath, action 5, holding the
    // event.
    void logGlobalEvent(qint32 code, const std::optional<Error>& error = std::nullopt,
                        const QVariantMap& details = {});

protected:
    void awakeFromInsert() override;
};

} // namespace vorn::model
