#include "core/util/WholeFile.h"

#include "core/util/FileDescriptorIO.h"
#include "core/util/UniqueFd.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace vorn {

Result<QByteArray> readWholeFile(const QString& path) {
    UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0)
        return Error::fromErrno(QStringLiteral("A2924AE9-2F3F-42FA-AEF0-8DD2CD85B2DF"),
                                QStringLiteral("Couldn't open %1").arg(path));
    QByteArray bytes;
    if (const int failure = readToEnd(fd.get(), bytes); failure != 0)
        return Error::posix(failure, QStringLiteral("8CB477D6-8F4C-4614-BA13-2B49A947836B"),
                            QStringLiteral("Couldn't read %1").arg(path));
    return bytes;
}

} // namespace vorn
