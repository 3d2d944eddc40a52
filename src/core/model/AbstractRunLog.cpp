#include "core/model/AbstractRunLog.h"

#include "core/util/UniqueID.h"

namespace vorn::model {

void AbstractRunLog::awakeFromInsert() { setValue(u"uuid", newUniqueID()); }

void AbstractRunLog::beginLogEntry(const std::optional<QString>&, quint8, const QVariantMap&) {}
void AbstractRunLog::eventWithEventCode(qint32, const std::optional<Error>&, const QVariantMap&) {}
void AbstractRunLog::endLogEntry() {}

void AbstractRunLog::logGlobalEvent(qint32 code, const std::optional<Error>& error, const QVariantMap& details) {
    constexpr quint8 kErrorAction = 5;
    beginLogEntry(std::nullopt, kErrorAction);
    eventWithEventCode(code, error, details);
}

} // namespace vorn::model
