/*
 * Supplies what run records share: an identifier set on insertion, stored counts, an end time, and
 * logging hooks that do nothing until a subclass overrides them. logGlobalEvent() goes through
 * those virtual hooks, so it too has an effect only where they are overridden.
 */
#include "core/model/AbstractRunLog.h"

#include "core/model/Script.h"
#include "core/util/InternalError.h"
#include "core/util/UniqueID.h"

namespace vorn::model {

void AbstractRunLog::awakeFromInsert() {
    setValue(u"uuid", newUniqueID());
}

Script* AbstractRunLog::parentScript() const {
    return toOneAs<Script>(u"parentScript");
}

void AbstractRunLog::setEventCounts(quint32 successes, quint32 warnings, quint32 errors) {
    setValue(u"numSuccesses", successes);
    setValue(u"numWarnings", warnings);
    setValue(u"numErrors", errors);
    // Nothing here clears the flag again, so call this with final counts only.
    setValue(u"numEventsAreValid", true);
}

// Asks the virtual getters, not the stored values, so a subclass that derives its counts needs no
// override of this method.
quint32 AbstractRunLog::numEventsWithSeverity(int severity) const {
    switch (severity) {
    case 0:
        return numSuccesses();
    case 1:
        return numWarnings();
    case 2:
        return numErrors();
    default:
        return 0;
    }
}

void AbstractRunLog::endRun() {
    setValue(u"endTime", QDateTime::currentDateTimeUtc());
}

std::optional<QString> AbstractRunLog::liveLogString() const {
    throw InternalErrorException("liveLogString: this run record keeps no live log");
}

void AbstractRunLog::beginLogEntry(const std::optional<QString>&, quint8, const QVariantMap&) {}
void AbstractRunLog::eventWithEventCode(qint32, const std::optional<Error>&, const QVariantMap&) {}
void AbstractRunLog::endLogEntry() {}

void AbstractRunLog::logGlobalEvent(qint32 code, const std::optional<Error>& error,
                                    const QVariantMap& details) {
    constexpr quint8 kErrorAction = 5;
    beginLogEntry(std::nullopt, kErrorAction);
    eventWithEventCode(code, error, details);
}

} // namespace vorn::model
