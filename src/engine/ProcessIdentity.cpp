/*
 * Settles whose rights, environment and settings a run gets. The order matters: engineMain cleans
 * the environment first, then runMode establishes the owner from the opened store file, takes on
 * that owner's identity or root's, and works out the settings path last. StoreOwner carries the
 * account's data between these steps, so the later ones don't look it up again.
 */
#include "engine/ProcessIdentity.h"

#include "core/ipc/ExpectedStoreOwner.h"
#include "core/store/OpenedStoreFile.h"

#include <QByteArray>
#include <QFile>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <limits>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace vorn::engine {

bool cleanEnvironmentIfSetuid() {
    // Matching real and effective ids mean no set-uid or set-gid start, so root running the engine
    // directly keeps its environment too.
    if (getuid() == geteuid() && getgid() == getegid()) return false;
    static const char* const kept[] = {"DBUS_SESSION_BUS_ADDRESS",
                                       "LANG",
                                       "LANGUAGE",
                                       "LC_ALL",
                                       "LC_CTYPE",
                                       "LC_MESSAGES",
                                       "LC_TIME",
                                       "LC_NUMERIC",
                                       "TZ",
                                       "DISPLAY",
                                       "WAYLAND_DISPLAY",
                                       "XDG_RUNTIME_DIR",
                                       "USER",
                                       "LOGNAME"};
    // Holds copies, because clearenv() below drops the entries that environ points to.
    QList<QByteArray> keep;
    for (char** entry = environ; entry && *entry; ++entry)
        for (const char* name : kept) {
            const size_t length = std::strlen(name);
            // The '=' must follow at once: "LANGUAGE=de" matches the four letters of LANG, but its
            // next character is 'U', so only the LANGUAGE entry keeps it.
            if (!std::strncmp(*entry, name, length) && (*entry)[length] == '=')
                keep.append(QByteArray(*entry));
        }
    clearenv();
    for (const QByteArray& entry : keep) {
        // Splits at the first '=', as a value may hold more of them:
        // "DBUS_SESSION_BUS_ADDRESS=unix:path=/x" keeps "unix:path=/x" whole.
        const int split = entry.indexOf('=');
        setenv(entry.left(split).constData(), entry.mid(split + 1).constData(), 1);
    }
    setenv("PATH", "/usr/sbin:/usr/bin:/sbin:/bin", 1);
    return true;
}

Result<std::optional<uid_t>> expectedStoreOwner() {
    const char* text = std::getenv(ipc::kExpectedStoreOwnerVariable);
    if (!text) return std::optional<uid_t>();
    bool ok = false;
    const qulonglong uid = QByteArray(text).toULongLong(&ok);
    // The digit test refuses what toULongLong would accept, such as " 1000" or "+1000". The
    // largest uid_t is refused as well, since (uid_t)-1 is no user but the system calls' mark for
    // "none".
    if (!ok || !*text || !std::isdigit(static_cast<unsigned char>(*text)) ||
        uid >= std::numeric_limits<uid_t>::max())
        return Error::vorn(1, QStringLiteral("E5B07C92-4A1D-4F36-8B09-3C6E1D72A5F4"),
                           QStringLiteral("%1 isn't a user id: %2")
                               .arg(QLatin1String(ipc::kExpectedStoreOwnerVariable),
                                    QString::fromLocal8Bit(text)));
    return std::optional<uid_t>(uid_t(uid));
}

Result<StoreOwner> storeOwnerForRun(const store::OpenedStoreFile& file,
                                    std::optional<uid_t> expectedOwner) {
    if (getuid() != 0 && file.owner() != getuid())
        return Error::vorn(1, QStringLiteral("7B3D9E51-0A24-4C6F-B871-D52E4A9F0C36"),
                           QStringLiteral("The store %1 isn't yours").arg(file.path()));
    // This holds for root too, whom the check above lets through.
    if (expectedOwner && file.owner() != *expectedOwner)
        return Error::vorn(1, QStringLiteral("A2C95E07-6B1F-4D38-9E74-0F5B83D16C29"),
                           QStringLiteral("The store %1 belongs to uid %2, not to uid %3 who "
                                          "registered it")
                               .arg(file.path())
                               .arg(file.owner())
                               .arg(*expectedOwner));
    StoreOwner owner;
    owner.uid = file.owner();
    owner.gid = file.group();
    // A uid without an account keeps the file's group and leaves name and home empty. runMode then
    // never runs it as root, and becomeUserForRun clears the supplementary groups instead of
    // loading them.
    if (const passwd* account = getpwuid(owner.uid)) {
        owner.accountName = QString::fromLocal8Bit(account->pw_name);
        owner.home = QString::fromLocal8Bit(account->pw_dir);
        owner.gid = account->pw_gid;
    }
    return owner;
}

Status becomeUserForRun(const StoreOwner& owner, bool runAsRoot) {
    const QString loc = QStringLiteral("5E0B8C73-1F49-4A26-9D3E-A8C17F62B095");
    if (runAsRoot) {
        // With an effective uid of 0 this makes the real uid 0 as well; groups and HOME stay as
        // they were.
        if (setuid(0) != 0) return Error::fromErrno(loc, QStringLiteral("Couldn't setuid!"));
        return {};
    }
    // Already the owner on both ids: an ordinary user may not call initgroups or setgroups, so
    // going on would fail.
    if (getuid() == owner.uid && geteuid() == owner.uid) return {};
    // Groups before the user: once the uid is dropped they can't be changed any more.
    const QByteArray name = owner.accountName.toLocal8Bit();
    if (!name.isEmpty() ? initgroups(name.constData(), owner.gid) != 0 : setgroups(0, nullptr) != 0)
        return Error::fromErrno(loc, QStringLiteral("Couldn't setuid!"));
    if (setgid(owner.gid) != 0 || setuid(owner.uid) != 0)
        return Error::fromErrno(loc, QStringLiteral("Couldn't setuid!"));
    // Getting root back must fail, or a saved uid has survived the switch. A store owned by root
    // is left out, because there setuid(0) succeeds rightly.
    if (owner.uid != 0 && setuid(0) == 0)
        return Error::vorn(2, loc,
                           QStringLiteral("Couldn't setuid!")); // root must be gone for good
    if (!owner.home.isEmpty()) setenv("HOME", owner.home.toLocal8Bit().constData(), 1);
    return {};
}

QString settingsFileForRun(const StoreOwner& owner, uid_t startedBy, bool environmentCleaned,
                           const QString& programName) {
    // The caller must read startedBy before becomeUserForRun, which can change the real uid.
    if (!environmentCleaned && startedBy == owner.uid) return {};
    // An account without a home has no settings: a path that can't exist reads as none.
    const QString home = owner.home.isEmpty() ? QStringLiteral("/nonexistent") : owner.home;
    // For home "/home/u" and program "Vorn Engine" this gives "/home/u/.config/Vorn/Vorn
    // Engine.conf".
    return home + QStringLiteral("/.config/Vorn/") + programName + QStringLiteral(".conf");
}

} // namespace vorn::engine
