#pragma once

#include "core/util/Error.h"

namespace vorn {

// The error a file operation hands back when it stops at a failure: the system's own domain,
// code 5817, the operation's error information as user info.
inline constexpr int kFileManagerErrorCode = 5817;
Error fileManagerError(const QVariantMap& errorInformation);

} // namespace vorn
