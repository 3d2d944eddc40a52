#pragma once

#include <QString>

namespace vorn::auth {

// The right "system.privilege.admin": root, or an account in the group "sudo" or "wheel".
inline constexpr const char* kAdminRightName = "system.privilege.admin";

bool userHasAdminRight(const QString& accountName);

} // namespace vorn::auth
