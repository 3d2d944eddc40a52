/*
 * Merges an object into this folder, going down its tree. mergeInCItem sorts by kind: a folder
 * goes through mergeChildren, which calls mergeInCItem again for the children, while anything else
 * is handed to archiveCItem. On the way back up, a source folder is removed if it has not changed
 * since the scan. The first error ends the merge, and what was merged before it is not undone.
 */
#include "engine/items/ConcreteItem.h"

#include "engine/items/ConcreteItemAccess.h"
#include "engine/roots/ConcreteRoot.h"
#include "engine/roots/Descriptors.h"
#include "engine/roots/OpenedUp.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <sys/stat.h>

namespace vorn::engine {

namespace {
const QString kNotAFolderLoc = QStringLiteral("78CB041A-F918-444F-B38F-86EE82E4EAE6");
const QString kMergeLoc = QStringLiteral("D4DD5318-AE46-4928-93D8-66AFD1C9FBE4");

// Ends a folder's name cache on every way out.
class NameCache {
public:
    explicit NameCache(ConcreteItem& folder) : folder_(folder) { folder_.buildChildrenNameCache(); }
    ~NameCache() { folder_.releaseChildrenNameCache(); }

private:
    ConcreteItem& folder_;
};

// Each of the object's children goes into the folder under its listed name.
Status mergeChildren(ConcreteItem& object, ConcreteItem& into) {
    // The names are listed once, before anything is merged, so the loop does not depend on a
    // listing that may shrink as children leave.
    Result<std::vector<std::string>> names = object.childrenNames();
    if (!names) return names.error();
    NameCache cache(into);
    for (const std::string& name : *names) {
        Result<std::unique_ptr<ConcreteItem>> child = object.concreteChildNamed(name, false);
        if (!child) return child.error();
        if (!*child) continue; // went meanwhile
        if (Status merged = into.mergeInCItem(**child, name); !merged) return merged;
    }
    return {};
}

Status removeEmptyFolder(ConcreteItem& folder) {
    Result<UniqueFd> parent = ConcreteItemAccess::openParent(folder);
    if (!parent) return parent.error();
    // Neither a failed snapshot nor a failed open ends the function: the removal is tried all the
    // same, and its errno is what the caller gets.
    Result<fs::ItemAttributes> parentSnapshot = ConcreteItemAccess::folderSnapshot(
        parent->get(), std::string(parentOfRelative(folder.nativePath())));
    OpenedUp opened;
    if (parentSnapshot) (void)opened.open(*parentSnapshot, parent->get(), "", kOwnerAll);
    const std::string name(folder.name());
    // With AT_REMOVEDIR the call removes only an empty folder. Anything still inside makes it
    // fail, and the merge ends with that error.
    if (unlinkat(parent->get(), name.c_str(), AT_REMOVEDIR) != 0)
        return Error::fromErrno(kMergeLoc).with(QStringLiteral("path"), folder.path());
    return {};
}
} // namespace

Status ConcreteItem::mergeInCItem(ConcreteItem& object, std::string_view originalName) {
    Result<const fs::ItemAttributes*> attributes = object.attributesWithError();
    if (!attributes) return attributes.error();
    const bool isFolder = (*attributes)->kind() == fs::ItemKind::Folder;

    Status merged;
    if (isFolder) {
        const bool isPackage = (*attributes)->isPackage();
        Result<std::unique_ptr<ConcreteItem>> existing = concreteChildNamed(originalName, false);
        if (!existing) return existing.error();
        // A package counts as one document, so its content is not mixed into a folder that already
        // has its name: it gets a new folder under a unique name. A plain folder gets a new one
        // only when the name is free.
        if (isPackage || !*existing) {
            Result<NewFolder> made = createSubdirectory(uniqueNameForName(originalName), object);
            if (!made) return made.error();
            merged = mergeChildren(object, *made->item);
        } else if (const fs::ItemAttributes* there = (*existing)->attributes();
                   there && there->kind() == fs::ItemKind::Folder) {
            (void)(*existing)->copyAttributesFrom(object);
            merged = mergeChildren(object, **existing);
        } else {
            // Returned before any child of the object was merged, so the source folder keeps its
            // content.
            return Error::posix(ENOTDIR, kNotAFolderLoc)
                .with(QStringLiteral("path"), (*existing)->path());
        }
    } else {
        // A name is taken here by a plain object of that name or by an encrypted one.
        const bool storedEncrypted = originalName != kPlainInEncryptedRoot &&
                                     (object.contentEncrypted() ||
                                      encryptActionForArchiving(object) == EncryptAction::Encrypt);
        Result<Placed> placed =
            archiveCItem(uniqueNameForName(originalName,
                                           storedEncrypted ? kEncryptedSuffix : std::string_view()),
                         object);
        if (!placed) return placed.error();
    }
    // Tested before the removal below, so that a folder whose children did not all get across is
    // kept.
    if (!merged) return merged;

    // A folder that was emptied into this one goes; only while empty: whatever arrived in it
    // meanwhile stays, and so does the folder.
    if (isFolder && !object.hasChangedSinceScan()) {
        if (Status removed = removeEmptyFolder(object); !removed) return removed;
    }
    return {};
}

} // namespace vorn::engine
