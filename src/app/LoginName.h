#pragma once

#include <QString>

namespace vorn::app {

// The account name of the user the application runs as; empty when the account database
// doesn't know the user.
QString loginName();

} // namespace vorn::app
