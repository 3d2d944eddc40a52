/*
 * Asks the bus daemon which user owns the connection that sent the call being served, so the uid
 * never comes from anything the caller wrote in its message.
 */
#include "core/ipc/CallerIdentity.h"

#include "core/ipc/IpcError.h"

#include <QDBusConnectionInterface>

namespace vorn::ipc {

Result<uid_t> callerUid(const QDBusContext& context) {
    if (!context.calledFromDBus())
        throw InternalErrorException("callerUid: not serving a call from another process");
    const QString caller = context.message().service();
    const QDBusReply<uint> uid = context.connection().interface()->serviceUid(caller);
    // A caller that left the bus before this question has no uid.
    if (!uid.isValid())
        return Error::vorn(kPeerAbsent, QStringLiteral("CAB43242-5C8D-4A9F-8014-E73E2F73A7DC"),
                           QStringLiteral("The bus doesn't know the caller \"%1\"").arg(caller))
            .with(kDBusErrorNameKey, uid.error().name());
    return static_cast<uid_t>(uid.value());
}

} // namespace vorn::ipc
