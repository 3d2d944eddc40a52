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
