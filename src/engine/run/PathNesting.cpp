/*
 * Decides whether two folders overlap, first by comparing resolved paths component by component,
 * then by looking for each folder's device and inode among the other's ancestors.
 */
#include "engine/run/PathNesting.h"

#include "core/util/PathComponents.h"
#include "core/volumes/MountedVolumes.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <sys/stat.h>

namespace vorn::engine {

namespace {

// The path without its last component: "/a/b" gives "/a", "/a" gives "/", and "/" or a bare
// name gives "".
QString parentPath(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0 || path == QLatin1String("/")) return {};
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

} // namespace

bool pathContainsPath(const QString& outer, const QString& inner) {
    const QString whole = withoutTrailingSlashes(QStringView(outer)).toString();
    QString path = withoutTrailingSlashes(QStringView(inner)).toString();
    // The prefix test only ends the climb early; equality decides. For "/a/b" and "/a/bc" the
    // prefix matches, the parent "/a" no longer does, and the answer is false. An empty outer path
    // contains nothing.
    while (!path.isEmpty() && path.startsWith(whole)) {
        if (path == whole) return true;
        path = parentPath(path);
    }
    return false;
}

FolderPlace::FolderPlace(const QString& path) {
    canonical_ = path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath();
    if (canonical_.isEmpty()) return;
    for (QString at = canonical_; !at.isEmpty(); at = parentPath(at)) {
        struct stat st {};
        if (::stat(QFile::encodeName(at).constData(), &st) != 0) {
            // A partial chain could miss an ancestor, so one failed stat leaves the place empty,
            // which overlaps() treats as unreachable.
            chain_.clear();
            return;
        }
        chain_.push_back({st.st_dev, st.st_ino});
    }
    mountPath_ = volumes::mountPathForPath(canonical_);
}

bool FolderPlace::hasAncestorOrSelf(const Identity& identity) const {
    return std::find(chain_.begin(), chain_.end(), identity) != chain_.end();
}

bool FolderPlace::overlaps(const FolderPlace& other) const {
    // Also guards the front() calls below, which are undefined on an empty vector.
    if (chain_.empty() || other.chain_.empty()) return false;
    // One volume: the same file system (a bind mount shares its source's), or the same mount.
    const bool sameVolume =
        chain_.front().device == other.chain_.front().device || mountPath_ == other.mountPath_;
    if (!sameVolume) return false;
    if (pathContainsPath(canonical_, other.canonical_) ||
        pathContainsPath(other.canonical_, canonical_))
        return true;
    // Catches what the paths can't show: with /data/x bind-mounted at /mnt/y, the chain of
    // /mnt/y/sub holds the identity of /data/x.
    return other.hasAncestorOrSelf(chain_.front()) || hasAncestorOrSelf(other.chain_.front());
}

bool foldersAreNested(const QString& first, const QString& second) {
    return FolderPlace(first).overlaps(FolderPlace(second));
}

} // namespace vorn::engine
