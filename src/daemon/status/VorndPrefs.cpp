/*
 * Keeps a yes-or-no setting as the presence of a file: on while the file exists, whatever it
 * holds, and off once it is gone. Nothing is cached, so each call goes to the disk.
 */
#include "daemon/status/VorndPrefs.h"

#include "core/util/AtomicFile.h"
#include "core/util/Paths.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::daemon {

QString VorndPrefs::wakeFlagPath() {
    return paths::systemSupportFolder() + QStringLiteral("/wake");
}

bool VorndPrefs::wakeBeforeScheduledRuns() {
    struct stat info {};
    // lstat doesn't follow links, so even a dangling one counts as on; a failed lookup reads as
    // off.
    return ::lstat(QFile::encodeName(wakeFlagPath()).constData(), &info) == 0;
}

Status VorndPrefs::setWakeBeforeScheduledRuns(bool wake) {
    if (wake) {
        if (paths::applicationSupportDir(paths::FolderDomain::Local).isEmpty())
            return Error::posix(ENOENT, QStringLiteral("9A1BDC34-A974-405F-A061-EF0907653A60"),
                                QStringLiteral("There is no system support folder"));
        return writeFileAtomically(wakeFlagPath(), {});
    }
    // Switching off a flag that is already gone succeeds.
    if (::unlink(QFile::encodeName(wakeFlagPath()).constData()) != 0 && errno != ENOENT)
        return Error::fromErrno(QStringLiteral("7D650675-9B52-4A27-B476-FAB050F1E50E"),
                                QStringLiteral("Couldn't delete the wake flag"));
    return {};
}

} // namespace vorn::daemon
