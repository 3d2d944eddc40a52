#include "core/auth/SetuidBit.h"

#include "core/util/Log.h"
#include "core/util/RootOwnedPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::auth {

namespace {

constexpr const char* kSelf = "/proc/self/exe";

// A build tree is never an install place, even one that root built in root's folders: the
// tests run its programs as root.
Status requireOutsideABuildTree(const QString& executable) {
    for (QDir folder = QFileInfo(executable).dir(); !folder.isRoot();) {
        if (folder.exists(QStringLiteral("CMakeCache.txt")))
            return Error::posix(EPERM, QStringLiteral("0EE4DC0A-A75E-4CA9-BC92-C884C50B56C8"),
                                QStringLiteral("%1 is not a root-owned install place: it lies in "
                                               "the build tree %2")
                                    .arg(executable, folder.path()));
        if (!folder.cdUp()) break;
    }
    return {};
}

} // namespace

Status setSUIDBit() {
    // A set-uid program that has stepped down to the caller can step back up here.
    if (::geteuid() != 0 && (::seteuid(0) != 0 || ::geteuid() != 0)) {
        logMessage(QStringLiteral("Not run as root--can't set setuid bit"));
        return Error::posix(EPERM, QStringLiteral("DF857C67-FB9B-458F-B14F-F94C6B40DA98"),
                            QStringLiteral("Not run as root--can't set setuid bit"));
    }

    // The descriptor pins the very file that is running; a path could be swapped under us.
    const int fd = ::open(kSelf, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        logMessage(QStringLiteral("Couldn't apply new attributes to executable"));
        return Error::fromErrno(QStringLiteral("D3F776D0-3AAE-48FD-B7C7-10319DA15A23"),
                                QStringLiteral("Couldn't open the running executable"));
    }
    struct stat st {};
    Status status;
    if (::fstat(fd, &st) != 0) {
        status = Error::fromErrno(QStringLiteral("8DE22D29-55F3-495C-A4D4-496FF64B268C"),
                                  QStringLiteral("Couldn't read the executable's attributes"));
    } else if (const FileIdentity identity{st.st_dev, st.st_ino};
               !(status = requireRootOwnedInstallPath(QFile::symLinkTarget(kSelf), &identity)) ||
               !(status = requireOutsideABuildTree(QFile::symLinkTarget(kSelf)))) {
        // A build tree or a user's folder: whoever may change the file or a folder above it
        // could put their own program there, so it is never made set-uid.
    } else if (st.st_mode & S_ISUID) {
        logMessage(QStringLiteral("Already set to run as root"));
    } else if (::fchmod(fd, 04755) != 0) {
        status = Error::fromErrno(QStringLiteral("CC00457D-20B8-449B-B4C4-81363BA26344"),
                                  QStringLiteral("Couldn't apply new attributes to executable"));
    }
    ::close(fd);
    if (!status)
        logMessage(QStringLiteral("Couldn't apply new attributes to executable: %1")
                       .arg(status.error().toString()));
    return status;
}

} // namespace vorn::auth
