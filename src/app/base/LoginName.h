#pragma once

#include <QString>

#include <optional>

namespace vorn::app {

// The account name of the user the application runs as; empty when the account database
// doesn't know the user.
QString loginName();

// The account name of a uid; none when no account has it. The account services may be a
// directory on the network that takes long to answer. Safe on any thread.
std::optional<QString> accountNameOf(qint64 uid);

} // namespace vorn::app
