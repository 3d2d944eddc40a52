#include "core/model/StoreFolders.h"

#include "core/util/Log.h"
#include "core/util/OwnedFolder.h"
#include "core/util/UniqueFd.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::model {

Result<QString> privateFolderBesideStore(const QString& storePath, const QString& name,
                                         const QString& errorLoc) {
    const QString folder = QFileInfo(storePath).absolutePath() + QLatin1Char('/') + name;
    const QByteArray nativeFolder = QFile::encodeName(folder);
    struct stat storeInfo;
    if (stat(QFile::encodeName(storePath).constData(), &storeInfo) != 0)
        return Error::fromErrno(errorLoc,
                                QStringLiteral("Couldn't look at the store %1").arg(storePath));
    if (mkdir(nativeFolder.constData(), 0700) != 0) {
        if (errno != EEXIST)
            return Error::fromErrno(errorLoc,
                                    QStringLiteral("Couldn't create the folder %1").arg(folder));
        // Never through a link, and only the store owner's: a run as root must not be led to
        // make files in a folder of someone else.
        const Result<UniqueFd> existing = openOwnedFolder(folder, storeInfo.st_uid, errorLoc);
        if (!existing) return existing.error();
        return folder;
    }

    // Just made: the umask may have taken bits off, and as root it belongs to root.
    UniqueFd fd(open(nativeFolder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.isValid() || fchown(fd.get(), storeInfo.st_uid, storeInfo.st_gid) != 0 ||
        fchmod(fd.get(), 0700) != 0)
        logMessage(
            QStringLiteral("Couldn't give the folder %1 the store's owner and mode 0700 (%2)")
                .arg(folder)
                .arg(errno));
    return folder;
}

} // namespace vorn::model
