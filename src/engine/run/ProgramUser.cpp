/*
 * Looks up a user id in the account database and builds the environment for a program started as
 * that user. userActedAs reports a uid when this process's three user ids disagree; programUserFor
 * turns a uid into an account with its groups, and environmentFor turns that account into
 * variables. The functions keep no state between calls.
 */
#include "engine/run/ProgramUser.h"

#include <QFileInfo>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace vorn::engine {

std::optional<ProgramUser> programUserFor(uid_t uid) {
    passwd account{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // A uid without an account gives 0 with found left null, so both are tested. The strings in
    // account point into buffer, which is why they are copied into user before returning.
    if (::getpwuid_r(uid, &account, buffer.data(), buffer.size(), &found) != 0 || !found)
        return std::nullopt;
    ProgramUser user;
    user.uid = account.pw_uid;
    user.gid = account.pw_gid;
    user.name = account.pw_name;
    user.home = account.pw_dir;
    user.shell = account.pw_shell && *account.pw_shell ? account.pw_shell : "/bin/sh";
    int count = 32;
    user.groups.resize(std::size_t(count));
    // A list that is too short fails and leaves the needed number in count: with 40 groups, the
    // call at 32 fails and the one at 40 succeeds. The resize after the loop trims a short list, 3
    // groups to 3 elements.
    while (::getgrouplist(account.pw_name, account.pw_gid, user.groups.data(), &count) < 0)
        user.groups.resize(std::size_t(count));
    user.groups.resize(std::size_t(count));
    return user;
}

std::optional<uid_t> userActedAs() {
    uid_t real, effective, saved;
    if (::getresuid(&real, &effective, &saved) != 0 ||
        (real == effective && saved == effective))
        return std::nullopt;
    return effective;
}

QProcessEnvironment environmentFor(const ProgramUser& user) {
    static const char* const kept[] = {"LANG",    "LANGUAGE", "LC_ALL",  "LC_CTYPE",
                                       "LC_MESSAGES", "LC_TIME", "LC_NUMERIC", "TZ",
                                       "DISPLAY", "WAYLAND_DISPLAY"};
    const QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
    QProcessEnvironment environment;
    for (const char* name : kept)
        if (const QString key = QLatin1String(name); own.contains(key))
            environment.insert(key, own.value(key));
    const QString name = QString::fromLocal8Bit(user.name);
    environment.insert(QStringLiteral("USER"), name);
    environment.insert(QStringLiteral("LOGNAME"), name);
    environment.insert(QStringLiteral("HOME"), QString::fromLocal8Bit(user.home));
    environment.insert(QStringLiteral("SHELL"), QString::fromLocal8Bit(user.shell));
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/local/bin:/usr/bin:/bin"));
    const QString runtime = QStringLiteral("/run/user/%1").arg(user.uid);
    // For uid 1000 this is /run/user/1000. Without that folder neither session variable is set,
    // and without a bus entry in it only the folder is named.
    if (QFileInfo(runtime).isDir()) {
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        const QString bus = runtime + QStringLiteral("/bus");
        if (QFileInfo::exists(bus))
            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                               QStringLiteral("unix:path=") + bus);
    }
    return environment;
}

} // namespace vorn::engine
