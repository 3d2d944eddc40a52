#include "core/util/PathComponents.h"

namespace vorn {

namespace {
QString withSingleSlashes(const QString& path) {
    QString out;
    out.reserve(path.size());
    for (const QChar c : path)
        if (c != u'/' || !out.endsWith(u'/')) out.append(c);
    if (out.size() > 1 && out.endsWith(u'/')) out.chop(1);
    return out;
}
} // namespace

QStringView withoutTrailingSlashes(QStringView path) {
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

std::string_view withoutTrailingSlashes(std::string_view path) {
    while (path.size() > 1 && path.ends_with('/'))
        path.remove_suffix(1);
    return path;
}

QString lastPathComponent(const QString& path) {
    const QString clean = withSingleSlashes(path);
    if (clean == QLatin1String("/")) return clean;
    return clean.section(u'/', -1);
}

QString appendingPathComponent(const QString& base, const QString& component) {
    if (base.isEmpty()) return withSingleSlashes(component);
    return withSingleSlashes(base + u'/' + component);
}

} // namespace vorn
