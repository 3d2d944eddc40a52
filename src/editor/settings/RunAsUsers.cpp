/*
 * Builds the run-as list by filtering the password file with the UID_MIN of login.defs, then
 * adding the stored and current uids if the filter left them out. Both files are read anew on each
 * call, and one that can't be opened gives the default minimum or no entries rather than an error.
 */
#include "editor/settings/RunAsUsers.h"

#include <QFile>
#include <QTextStream>

#include <algorithm>

namespace vorn::editor {

namespace {

constexpr qint64 kDefaultUidMinimum = 1000;

bool isLoginShell(const QString& shell) {
    // Only the last path part counts: "/usr/sbin/nologin" gives "nologin". An empty shell field
    // passes as a login shell.
    const QString name = shell.section(QLatin1Char('/'), -1);
    return name != QLatin1String("nologin") && name != QLatin1String("false");
}

} // namespace

qint64 loginUidMinimum(const QString& loginDefsPath) {
    QFile file(loginDefsPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return kDefaultUidMinimum;
    QTextStream in(&file);
    while (!in.atEnd()) {
        // Collapsing tabs and runs of spaces first makes "UID_MIN   1000" two fields. A commented
        // line fails the test below, as its first field starts with "#".
        const QStringList fields =
            in.readLine().simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() < 2 || fields[0] != QLatin1String("UID_MIN")) continue;
        bool ok = false;
        const qint64 minimum = fields[1].toLongLong(&ok);
        if (ok && minimum >= 0) return minimum;
    }
    return kDefaultUidMinimum;
}

QList<RunAsUser> runAsUsers(const QString& passwdPath, const QString& loginDefsPath,
                            std::optional<qint64> storedUid, qint64 currentUid,
                            const std::function<QString(qint64 uid)>& nameOf) {
    const qint64 minimum = loginUidMinimum(loginDefsPath);
    QList<RunAsUser> users;
    auto listed = [&users](qint64 uid) {
        return std::any_of(users.begin(), users.end(),
                           [uid](const RunAsUser& user) { return user.uid == uid; });
    };
    QFile file(passwdPath);
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream in(&file);
        while (!in.atEnd()) {
            const QStringList fields = in.readLine().split(QLatin1Char(':'));
            if (fields.size() < 7 || fields[0].isEmpty()) continue;
            bool ok = false;
            const qint64 uid = fields[2].toLongLong(&ok);
            // With a minimum of 1000, uid 33 is dropped. Uid 0 is dropped even under a minimum of
            // 0, because root is put in front at the end.
            if (!ok || uid == 0 || uid < minimum || !isLoginShell(fields[6])) continue;
            // A later entry of the same name wins.
            users.erase(std::remove_if(users.begin(), users.end(),
                                       [&](const RunAsUser& user) { return user.name == fields[0]; }),
                        users.end());
            users.append({fields[0], uid});
        }
    }
    // No stored user becomes 0 and is skipped like root. If both uids are the same, the second is
    // already listed.
    for (qint64 uid : {storedUid.value_or(0), currentUid})
        if (uid != 0 && !listed(uid))
            users.append({nameOf ? nameOf(uid)
                                 : app::accountNameOf(uid).value_or(QString::number(uid)),
                          uid});
    std::sort(users.begin(), users.end(), [](const RunAsUser& a, const RunAsUser& b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    users.prepend({QStringLiteral("root"), 0});
    return users;
}

} // namespace vorn::editor
