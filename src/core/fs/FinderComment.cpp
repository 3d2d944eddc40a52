/*
 * Reads an object's comment attribute and decodes it as UTF-8 into a string of its own,
 * independent of the value buffer.
 */
#include "core/fs/FinderComment.h"

#include "core/fs/XattrErrors.h"
#include "core/fs/XattrNames.h"

#include <QFile>

#include <cerrno>

namespace vorn::fs {

Result<QString> finderComment(FsObject object) {
    ByteBuffer& value = ByteBuffer::forValues();
    const ssize_t n = xattrio::readValue(object, xattrName::kComment.data(), value);
    if (n >= 0) return QString::fromUtf8(value.data(), qsizetype(n));
    // A missing attribute or a file system without attributes means no comment; other failures are
    // reported with the path.
    if (errno == ENODATA || errno == ENOTSUP) return QString();
    return Error::posix(errno, QStringLiteral("FA0BBC60-71D5-417D-A6BB-4EDBDC0E05C0"))
        .with(QStringLiteral("path"), pathForReport(object.path));
}

Result<QString> finderCommentAtPath(const QString& path) {
    // Must outlive the call, because FsObject holds only a pointer to these bytes.
    const QByteArray native = QFile::encodeName(path);
    return finderComment(FsObject{-1, native.constData()});
}

} // namespace vorn::fs
