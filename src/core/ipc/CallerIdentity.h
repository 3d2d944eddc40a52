#pragma once

#include "core/util/Result.h"

#include <QDBusContext>

#include <sys/types.h>

namespace vorn::ipc {

// The uid of the process whose call is being served, as the bus daemon vouches for it. A served
// object (a QDBusContext) checks it before acting on the system bus, where every user can call.
Result<uid_t> callerUid(const QDBusContext& context);

} // namespace vorn::ipc
