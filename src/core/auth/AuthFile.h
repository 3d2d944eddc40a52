#pragma once

#include "core/util/Result.h"

#include <QString>

namespace vorn::auth {

// The auth file: "auth" in the system support folder, a property-list dictionary that says
// whose runs may act as root. "!allUsersHaveAuth" opens it to everyone; otherwise a user needs
// YES under their account name. A missing or unreadable file allows nobody.
inline constexpr const char* kAuthFileName = "auth";
inline constexpr const char* kAllUsersHaveAuthKey = "!allUsersHaveAuth";

QString authFilePath();

bool allUsersHaveAuth();
bool userHasAuth(const QString& accountName);

// Only a process whose effective uid is 0 writes; anyone else gets an error and the file is
// left as it was. Writers serialise on a lock, so concurrent grants are never lost.
Status setAllUsersHaveAuth(bool allowed);
Status setUserHasAuth(const QString& accountName, bool allowed);

} // namespace vorn::auth
