#include "engine/runlog/ArchiveURL.h"

namespace vorn::engine {

namespace {
const QString kFileScheme = QStringLiteral("file://");
} // namespace

QString archiveURLForFolder(QByteArrayView absolutePath) {
    QByteArray path = absolutePath.toByteArray();
    if (!path.endsWith('/')) path += '/';
    return kFileScheme + QString::fromLatin1(path.toPercentEncoding("/"));
}

std::optional<QByteArray> folderOfArchiveURL(const QString& url) {
    if (!url.startsWith(kFileScheme)) return std::nullopt;
    const QString encoded = url.mid(kFileScheme.size());
    // An empty authority only: "file://host/..." names another machine's file.
    if (!encoded.startsWith(u'/')) return std::nullopt;
    QByteArray path = QByteArray::fromPercentEncoding(encoded.toLatin1());
    // The system would take only the part before a NUL for the folder.
    if (path.contains('\0')) return std::nullopt;
    if (path.size() > 1 && path.endsWith('/')) path.chop(1);
    return path;
}

} // namespace vorn::engine
