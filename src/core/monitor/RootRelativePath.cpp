/*
 * Works on views without copying text, so each result points into the caller's path and is valid
 * only as long as that text.
 */
#include "core/monitor/RootRelativePath.h"

namespace vorn::monitor {

std::optional<QStringView> pathBelowRoot(QStringView path, QStringView rootPath) {
    if (rootPath.isEmpty() || !rootPath.startsWith(u'/') || !path.startsWith(u'/'))
        return std::nullopt;
    while (rootPath.endsWith(u'/'))
        rootPath.chop(1); // "/" becomes "", below which every absolute path lies
    if (!path.startsWith(rootPath)) return std::nullopt;
    QStringView rest = path.mid(rootPath.size());
    if (rest.isEmpty()) return rest;
    // With root /A/B/ the path /A/B/c/ leaves "/c/" here, and "c/" is returned.
    if (!rest.startsWith(u'/')) return std::nullopt;
    return rest.mid(1);
}

QList<QStringView> pathComponents(QStringView relativePath) {
    return relativePath.split(u'/', Qt::SkipEmptyParts);
}

} // namespace vorn::monitor
