/*
 * Looks at objects on disk again and reports whether they still match what the scan recorded.
 * differencesSinceScan goes through an item's roots: where the scan found an object, compare()
 * checks it through statNow(), and a folder compared whole is then walked by changedBelowSince();
 * where it found none, the name is looked up again in the parent's folder. Nothing is kept between
 * calls, so an answer holds only for the moment of the look. A look that fails counts as a change,
 * except where the error shows that the name is gone.
 */
#include "engine/running/ScanComparison.h"

#include "core/util/UniqueFd.h"
#include "engine/items/ConcreteItem.h"
#include "engine/items/ConcreteItemAccess.h"
#include "engine/items/Item.h"
#include "engine/roots/ConcreteRoot.h"
#include "engine/roots/Descriptors.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace vorn::engine {

namespace {

enum class Depth { Identity, Content };

// ENOTDIR counts as vanished too: a folder on the way to the object is no longer a folder, so
// nothing can stand under the name. Other errors, such as EACCES, prove no absence and become
// Changed.
SeenByScan missingOrChanged(int error) {
    return error == ENOENT || error == ENOTDIR ? SeenByScan::Vanished : SeenByScan::Changed;
}

// The object as it stands now, never through a link.
std::optional<int> statNow(const ConcreteItem& object, struct stat& st) {
    if (object.isReadOnly()) {
        if (lstat(object.nativePath().c_str(), &st) != 0) return errno;
        return std::nullopt;
    }
    // Not null here, since compare() returns before this for an object without a root. A root that
    // is closed gives EBADF, which ends up as Changed.
    const ConcreteRoot* root = object.concreteRoot();
    if (!root->isOpen()) return EBADF;
    // The root's own folder has no parent below the root to look it up in, so its open descriptor
    // is asked directly.
    if (object.relativePath().empty()) {
        if (fstat(root->descriptor(), &st) != 0) return errno;
        return std::nullopt;
    }
    Result<UniqueFd> parent = openBeneath(
        root->descriptor(), parentOfRelative(object.relativePath()), O_PATH | O_DIRECTORY);
    if (!parent) return parent.error().code();
    const std::string leaf(object.name());
    if (fstatat(parent->get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    return std::nullopt;
}

SeenByScan compare(const ConcreteItem& object, Depth depth) {
    // The list root's placeholder has no object to compare. An object the scan never read has
    // no identity to match: nothing shows it is still the one the choice was made on.
    if (!object.concreteRoot()) return SeenByScan::Same;
    if (object.device() == 0 && object.inode() == 0) return SeenByScan::Changed;
    struct stat st;
    if (std::optional<int> failed = statNow(object, st)) return missingOrChanged(*failed);
    const bool content = depth == Depth::Content && !object.relativePath().empty();
    return object.isAsScanned(st, content) ? SeenByScan::Same : SeenByScan::Changed;
}

bool isFolder(const ConcreteItem& object) {
    return S_ISDIR(object.seenState().type);
}

// Walks the folders below the one open as `top`, depth first, one open folder per level.
bool anythingNewerBelow(UniqueFd top, dev_t device, fs::FileTime since) {
    std::vector<DIR*> open;
    auto closeAll = [&] {
        for (DIR* listing : open)
            closedir(listing);
    };
    // fdopendir takes over the descriptor only when it succeeds, so `top` lets go of it after the
    // check; released earlier, it would leak on failure.
    DIR* first = fdopendir(top.get());
    if (!first) return true;
    top.release();
    open.push_back(first);
    while (!open.empty()) {
        DIR* listing = open.back();
        // readdir returns null both at the end and on an error; only errno, cleared beforehand,
        // tells them apart. It is saved before closedir can overwrite it.
        errno = 0;
        dirent* entry = readdir(listing);
        if (!entry) {
            const int failed = errno;
            closedir(listing);
            open.pop_back();
            if (failed != 0) {
                closeAll();
                return true;
            }
            continue;
        }
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        struct stat st;
        // An entry that disappeared since readdir fails here and counts as a change. Equal times
        // count as newer, since a change at exactly `since` may have come after the scan's look.
        if (fstatat(dirfd(listing), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            fs::FileTime::fromTimespec(st.st_ctim) >= since) {
            closeAll();
            return true;
        }
        // A deletion never crosses into another file system, so neither does the look.
        if (!S_ISDIR(st.st_mode) || st.st_dev != device) continue;
        // O_NOFOLLOW and O_DIRECTORY make this fail if the entry was replaced by a link or a file
        // after the fstatat above.
        const int child =
            openat(dirfd(listing), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        DIR* childListing = child >= 0 ? fdopendir(child) : nullptr;
        if (!childListing) {
            if (child >= 0) ::close(child);
            closeAll();
            return true;
        }
        open.push_back(childListing);
    }
    return false;
}

} // namespace

SeenByScan compareWithScan(const ConcreteItem& object) {
    return compare(object, Depth::Content);
}

bool changedBelowSince(const ConcreteItem& folder, fs::FileTime since) {
    if (!folder.concreteRoot() || folder.isReadOnly()) return false;
    Result<UniqueFd> opened = ConcreteItemAccess::openAsFolder(folder);
    if (!opened) return true;
    return anythingNewerBelow(std::move(*opened), folder.device(), since);
}

ScanDifferences differencesSinceScan(const Item& item, int sourceRoot, bool wholeFolders,
                                     fs::FileTime since) {
    ScanDifferences differences;
    for (int root = 0; root < item.numRoots(); ++root) {
        if (const ConcreteItem* object = item.concreteItem(root)) {
            // A folder's own dates move with what it holds; its content is looked at apart.
            const bool folder = isFolder(*object);
            const bool whole = folder && wholeFolders && root != sourceRoot;
            // With `wholeFolders` and sourceRoot 0, a folder on root 1 gets Content and then the
            // walk below it, while the one on root 0 gets Identity. The walk is the costly part,
            // so it runs only when the folder itself is still the same.
            SeenByScan seen = compare(*object, folder && !whole ? Depth::Identity : Depth::Content);
            if (seen == SeenByScan::Same && whole && changedBelowSince(*object, since))
                seen = SeenByScan::Changed;
            if (seen == SeenByScan::Changed) differences.changed.append(object->path());
            if (seen == SeenByScan::Vanished) differences.vanished.append(object->path());
            continue;
        }
        const Item* parent = item.parent();
        const ConcreteItem* folder = parent ? parent->concreteItem(root) : nullptr;
        if (!folder) continue;
        // A null result means the name is still free. A failed lookup can't show that, so it is
        // listed as changed, under a path built from the parent as there is no object to ask.
        Result<std::unique_ptr<ConcreteItem>> now =
            folder->concreteChildNamed(item.nativeName(), false);
        if (!now)
            differences.changed.append(folder->path() + u'/' + item.name());
        else if (*now)
            differences.changed.append((*now)->path());
    }
    return differences;
}

} // namespace vorn::engine
