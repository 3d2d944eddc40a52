/*
 * Decides whether a caller may use the engine, asking the bus for each caller's uid and answering
 * later calls from verdicts_.
 */
#include "engine/server/CallerAdmission.h"

#include "core/ipc/CallerIdentity.h"
#include "core/util/Log.h"

#include <QDBusMessage>

namespace vorn::engine {

CallerAdmission::CallerAdmission(ipc::BusKind bus, uid_t storeOwner)
    : checksUid_(bus == ipc::BusKind::System), storeOwner_(storeOwner) {}

bool CallerAdmission::admits(const QDBusContext& context) {
    if (!checksUid_ || !context.calledFromDBus()) return true;
    const QString caller = context.message().service();
    if (const auto known = verdicts_.constFind(caller); known != verdicts_.constEnd())
        return *known;

    const Result<uid_t> uid = ipc::callerUid(context);
    if (!uid) {
        // A caller the bus no longer knows has gone; it is refused without being remembered.
        logMessage(uid.error().toString());
        return false;
    }
    const bool admitted = uid.value() == 0 || uid.value() == storeOwner_;
    // Refusals are kept too: with a store owner of 1000, uids 0 and 1000 are stored as true and
    // 1001 as false.
    verdicts_.insert(caller, admitted);
    return admitted;
}

} // namespace vorn::engine
