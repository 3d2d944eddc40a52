#pragma once

#include <QString>

#include <sys/types.h>
#include <vector>

namespace vorn::engine {

// Whether inner equals outer or lies inside it by whole path components: "/a/b/c" lies inside
// "/a/b", "/a/bc" does not.
bool pathContainsPath(const QString& outer, const QString& inner);

// Where a root's folder lies, worked out once so that it can be compared with many others: its
// path with links resolved, the file-system identity of the folder and of each of its
// ancestors, and its volume.
class FolderPlace {
public:
    explicit FolderPlace(const QString& path);

    // Whether the two folders overlap on one volume: one is the other or lies inside it. Since
    // ancestors are compared by identity too, a folder reached through a link or a bind mount is
    // still found inside its source. Folders on different volumes never overlap; a folder that
    // can't be reached overlaps nothing.
    bool overlaps(const FolderPlace& other) const;

private:
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        bool operator==(const Identity&) const = default;
    };
    bool hasAncestorOrSelf(const Identity& identity) const;

    QString canonical_;
    QString mountPath_;
    // The folder itself first, then each ancestor up to "/".
    std::vector<Identity> chain_;
};

// The same for two paths given once.
bool foldersAreNested(const QString& first, const QString& second);

} // namespace vorn::engine
