#pragma once

#include "core/ipc/Bus.h"

#include <QDBusContext>
#include <QHash>
#include <QString>

#include <sys/types.h>

namespace vorn::engine {

// Who may drive an engine: the store's owner and root. The session bus admits only its own user
// already; on the system bus, which every user reaches, each caller's uid is asked of the bus.
class CallerAdmission {
public:
    CallerAdmission(ipc::BusKind bus, uid_t storeOwner);

    // True for a call made inside this process, any caller on the session bus, and a caller on
    // the system bus whose uid is the store owner's or root's.
    bool admits(const QDBusContext& context);

private:
    bool checksUid_;
    uid_t storeOwner_;
    // By unique connection name, which a bus never gives out twice.
    QHash<QString, bool> verdicts_;
};

} // namespace vorn::engine
