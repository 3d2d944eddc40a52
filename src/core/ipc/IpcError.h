#pragma once

#include "core/util/Error.h"

namespace vorn::ipc {

// Codes of the system's own error domain for failures between processes.
enum IpcErrorCode {
    kNoBus = 4601,         // the bus can't be reached
    kPeerAbsent = 4602,    // nobody owns the name, or the owner went away during the call
    kTimedOut = 4603,      // the peer is there but didn't answer in time
    kRemoteError = 4604,   // the peer answered with an error (its name under kDBusErrorNameKey)
    kBadReply = 4605,      // the answer was not of the expected type
    kNameTaken = 4606,     // a name to vend under is owned by someone else
    kUntrustedPeer = 4607, // the name's owner is not the process the name stands for
};

// The D-Bus error name of a failed call, when there was one.
inline const QString kDBusErrorNameKey = QStringLiteral("dbusErrorName");

inline bool isIpcError(const Error& error, IpcErrorCode code) {
    return error.domain() == errorDomain::vorn && error.code() == code;
}

} // namespace vorn::ipc
