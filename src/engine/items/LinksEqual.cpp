#include "engine/items/LinksEqual.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace vorn::engine {

std::optional<QByteArray> readLinkTarget(const QString& path) {
    const QByteArray nativePath = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(nativePath.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
    // The link's size is its text's length, but some file systems report 0, and the link may be
    // replaced between the two calls: grow the buffer until the text fits with room to spare.
    qsizetype capacity = qMax<qsizetype>(qsizetype(st.st_size) + 1, 256);
    QByteArray target;
    for (;;) {
        target.resize(capacity);
        const ssize_t length = ::readlink(nativePath.constData(), target.data(), size_t(capacity));
        if (length < 0) return std::nullopt;
        if (length < capacity) {
            target.resize(qsizetype(length));
            return target;
        }
        capacity *= 2;
    }
}

bool linksEqual(const QString& pathA, const QString& pathB) {
    const std::optional<QByteArray> a = readLinkTarget(pathA);
    if (!a) return false;
    const std::optional<QByteArray> b = readLinkTarget(pathB);
    return b && *a == *b;
}

} // namespace vorn::engine
