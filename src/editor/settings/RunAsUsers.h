#pragma once

#include "app/base/LoginName.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace vorn::editor {

// A user a script may run as: the account name (the uid as text when the user database has no
// name for it) and the uid.
struct RunAsUser {
    QString name;
    qint64 uid = 0;
    bool operator==(const RunAsUser&) const = default;
};

// Where the run-as menu finds the computer's users.
struct UserDatabase {
    QString passwdPath = QStringLiteral("/etc/passwd");
    QString loginDefsPath = QStringLiteral("/etc/login.defs");
    // The account name of a uid (app::accountNameOf): may wait on a directory service.
    std::function<std::optional<QString>(qint64 uid)> accountName = &app::accountNameOf;
};

// The users the run-as menu offers: root first, then, sorted by name regardless of case, the
// login users of the password file (uid at least UID_MIN of login.defs, 1000 when it sets none,
// and a login shell that is not nologin or false), and always the stored user and the current
// one, since the password file may not list users of a directory service. Those two are named
// by nameOf; by default their accounts are asked for on the spot, the uid as text without one.
QList<RunAsUser> runAsUsers(const QString& passwdPath, const QString& loginDefsPath,
                            std::optional<qint64> storedUid, qint64 currentUid,
                            const std::function<QString(qint64 uid)>& nameOf = {});

// UID_MIN of a login.defs file; 1000 when the file or the setting is missing.
qint64 loginUidMinimum(const QString& loginDefsPath);

} // namespace vorn::editor
