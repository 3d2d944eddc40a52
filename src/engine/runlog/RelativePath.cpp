/*
 * Expresses one path relative to another as a number of steps up and a tail to go down. Both paths
 * are walked together, component by component, up to the first difference. The QString form
 * converts to UTF-8, uses that result and joins it into text.
 */
#include "engine/runlog/RelativePath.h"

#include <QStringList>

namespace vorn::engine {

namespace {

// Walks the components of a path without copying it.
class Components {
public:
    explicit Components(std::string_view path) : path_(path) {}

    // The next component, or nothing at the end; `start` is where it begins.
    std::optional<std::string_view> next(std::size_t* start = nullptr) {
        // Repeated, leading and trailing slashes are skipped, so "/a//b/" and "a/b" have the same
        // components.
        while (pos_ < path_.size() && path_[pos_] == '/')
            ++pos_;
        if (pos_ == path_.size()) return std::nullopt;
        const std::size_t begin = pos_;
        while (pos_ < path_.size() && path_[pos_] != '/')
            ++pos_;
        if (start) *start = begin;
        return path_.substr(begin, pos_ - begin);
    }

    // Uses up the walk: next() finds nothing afterwards.
    std::size_t remaining() {
        std::size_t n = 0;
        while (next())
            ++n;
        return n;
    }

private:
    std::string_view path_;
    std::size_t pos_ = 0;
};

} // namespace

// From "a/b/c" to "a/d/e", "a" matches and "b" differs from "d": climbs is 1 for "b" plus 1 for
// "c", and the descent is "d/e". The descent is a view into newPath and must not outlive its
// bytes.
RelativePath relativePath(std::string_view newPath, std::string_view previousPath) {
    Components fresh(newPath), previous(previousPath);
    // Stays at the end when newPath runs out first, which leaves the descent empty.
    std::size_t descentStart = newPath.size();
    for (;;) {
        std::size_t start = 0;
        const std::optional<std::string_view> n = fresh.next(&start);
        const std::optional<std::string_view> p = previous.next();
        if (n && p && *n == *p) continue;
        if (n) descentStart = start;
        // The differing component `p` has already been taken from the walk, so it is counted apart
        // from the remaining ones.
        return {.climbs = (p ? 1 : 0) + previous.remaining(),
                .descent = newPath.substr(descentStart)};
    }
}

QString relativePathOfPath(const QString& newPath, const std::optional<QString>& previousPath) {
    const QByteArray fresh = newPath.toUtf8();
    const QByteArray previous = previousPath.value_or(QString()).toUtf8();
    const RelativePath rel =
        relativePath(std::string_view(fresh.constData(), std::size_t(fresh.size())),
                     std::string_view(previous.constData(), std::size_t(previous.size())));
    QStringList parts;
    for (std::size_t i = 0; i < rel.climbs; ++i)
        parts.append(QStringLiteral(".."));
    if (!rel.descent.empty())
        parts.append(QString::fromUtf8(rel.descent.data(), qsizetype(rel.descent.size())));
    // Equal paths give an empty string, not ".".
    return parts.join(QLatin1Char('/'));
}

} // namespace vorn::engine
