#include "core/volumes/SubstituteVolumeUUID.h"

#include "core/util/UniqueID.h"

#include <QFile>

#include <cerrno>
#include <sys/xattr.h>

namespace vorn::volumes {

namespace {
// At most 127 bytes are read; the value is the UUID text without a terminator.
QString readAttribute(const QByteArray& path, int* readError) {
    char buffer[128] = {};
    const ssize_t length = lgetxattr(path.constData(), kFakeVolumeUUIDAttribute, buffer, 127);
    if (length < 0) {
        *readError = errno;
        return {};
    }
    *readError = 0;
    return QString::fromUtf8(buffer, static_cast<qsizetype>(qstrnlen(buffer, length)));
}
} // namespace

QString substituteVolumeUUID(const QString& volumeTopFolder, SubstituteCreation creation) {
    const QByteArray path = QFile::encodeName(volumeTopFolder);
    int readError = 0;
    QString text = readAttribute(path, &readError);
    if (readError == ENODATA && creation == SubstituteCreation::IfAbsent) {
        const QByteArray fresh = newUniqueID().toUtf8();
        // Create-only: a volume that got its UUID meanwhile from another process keeps it.
        if (lsetxattr(path.constData(), kFakeVolumeUUIDAttribute, fresh.constData(),
                      static_cast<size_t>(fresh.size()), XATTR_CREATE) == 0 ||
            errno == EEXIST)
            text = readAttribute(path, &readError);
    }
    return text;
}

} // namespace vorn::volumes
