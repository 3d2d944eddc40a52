#include "engine/items/ConcreteItem.h"

#include "core/util/NameBytes.h"
#include "engine/copier/CopyFlush.h"
#include "engine/copier/DeleteTree.h"
#include "engine/copier/ForkCopier.h"
#include "engine/copier/NamePlacement.h"
#include "engine/items/ConcreteItemAccess.h"
#include "engine/roots/ConcreteRoot.h"
#include "engine/roots/Descriptors.h"
#include "engine/roots/ObjectPlacement.h"
#include "engine/roots/OpenedUp.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::engine {

namespace {
const QString kDeleteLoc = QStringLiteral("8756E2EB-3FBF-41C9-932E-A4663F7925AF");
const QString kSubdirectoryLoc = QStringLiteral("3922D2A8-0661-4258-A67C-DB4E28F164CF");
const QString kCreateLoc = QStringLiteral("75FDC02A-A613-4100-8430-49883484CB77");
const QString kNoPasswordLoc = QStringLiteral("4489B537-CD0F-45C0-B887-2986462F93EE");
const QString kFolderCopyLoc = QStringLiteral("FCA60D4D-7AA9-4B5B-BADB-89A7EE958D8A");

using Access = ConcreteItemAccess;

// The site's location on an error that has none of its own.
Error located(Error error, const QString& loc) {
    if (error.errorLoc().isEmpty()) error.with(kErrorLocKey, loc);
    return error;
}

// A failure of a create, named by the site and the object it was about.
Error createError(const Error& cause, const std::string& path) {
    // What the cause tells besides its own origin (where a replaced object was left, say)
    // travels with it.
    QVariantMap info = cause.userInfo();
    info.remove(kErrorLocKey);
    info.insert(QStringLiteral("path"),
                nameBytesToText(QByteArrayView(path.data(), qsizetype(path.size()))));
    info.insert(QStringLiteral("underlying"), cause.toString());
    return Error(cause.domain(), cause.code(), kCreateLoc, info);
}

bool isLocked(int folderFd, const std::string& name) {
    struct statx st;
    if (statx(folderFd, name.c_str(), AT_SYMLINK_NOFOLLOW, 0, &st) != 0) return false;
    return (st.stx_attributes & (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND)) != 0;
}

// Opens up a locked object for the moment of a rename; `snapshot` keeps what restores it.
void openLockedUp(int folderFd, const std::string& name, const std::string& absolute,
                  std::optional<fs::ItemAttributes>& snapshot, OpenedUp& opened) {
    if (!isLocked(folderFd, name)) return;
    Result<fs::ItemAttributes> captured =
        fs::ItemAttributes::fromNativePath(descriptorPath(folderFd, name).c_str());
    if (!captured) return;
    snapshot = std::move(*captured);
    snapshot->setPath(absolute);
    (void)opened.open(*snapshot, folderFd, name, kOwnerReadWrite);
}

void deleteQuietly(int folderFd, const std::string& name, std::string path) {
    (void)copier::deleteObjectAt(folderFd, name.c_str(), path);
}
} // namespace

Status ConcreteItem::deleteObject() {
    if (Status writable = Access::requireWritable(*this); !writable) return writable;
    Result<fs::ItemAttributes*> own = Access::snapshot(*this);
    if (!own) return own.error();
    Result<UniqueFd> parent = Access::openParent(*this);
    if (!parent) return parent.error();
    const std::string parentPath = root_->absolutePath(parentOfRelative(relativePath()));
    Result<fs::ItemAttributes> parentSnapshot = Access::folderSnapshot(parent->get(), parentPath);

    Status deleted;
    {
        // The object so that what it holds can go, and its folder so that it can go itself.
        // Both are put back before the object's own snapshot is let go: restoring reads it (a
        // deleted file may live on under another link).
        OpenedUp openedSelf;
        OpenedUp openedParent;
        (void)openedSelf.open(**own, parent->get(), name(), kOwnerAll);
        if (parentSnapshot) (void)openedParent.open(*parentSnapshot, parent->get(), "", kOwnerAll);
        std::string reportPath = parentPath;
        deleted = copier::deleteObjectAt(parent->get(), std::string(name()).c_str(), reportPath);
    }
    if (!deleted) return located(deleted.error(), kDeleteLoc);
    refreshAttributes();
    return {};
}

Result<ConcreteItem::NewFolder> ConcreteItem::createSubdirectory(std::string_view name,
                                                                 const ConcreteItem& source) {
    if (Status writable = Access::requireWritable(*this); !writable) return writable.error();
    Access::noteNewName(*this, name);
    Result<UniqueFd> folder = Access::openAsFolder(*this);
    if (!folder) return located(folder.error(), kSubdirectoryLoc);
    Result<fs::ItemAttributes*> own = Access::snapshot(*this);
    if (!own) return own.error();
    OpenedUp opened;
    if (Status open = opened.open(**own, folder->get(), "", kOwnerAll); !open)
        return located(open.error(), kSubdirectoryLoc);

    const std::string leaf(name);
    const auto failedHere = [&] {
        return Error::fromErrno(kSubdirectoryLoc)
            .with(QStringLiteral("path"),
                  nameBytesToText(QByteArray::fromStdString(joinRelative(nativePath(), leaf))));
    };
    if (mkdirat(folder->get(), leaf.c_str(), 0700) != 0) return failedHere();
    // The new folder is opened once: its snapshot is read and the source's attributes are
    // written through that descriptor, and nothing is looked up by its name again.
    const UniqueFd madeFd(
        openat(folder->get(), leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!madeFd.isValid()) return failedHere();
    Result<std::unique_ptr<ConcreteItem>> made = Access::openedChild(*this, madeFd.get(), leaf);
    if (!made) return located(made.error(), kSubdirectoryLoc);
    NewFolder result{std::move(*made), std::nullopt};
    const fs::ItemAttributes* theirs = source.attributes();
    Result<fs::ItemAttributes*> mine = Access::snapshot(*result.item);
    const Status copied =
        !theirs ? Status(Error::posix(ENOENT, kSubdirectoryLoc, source.path()))
        : !mine
            ? Status(mine.error())
            : (*mine)->copyAttributes(*theirs, madeFd.get(),
                                      descriptorPath(folder->get(), leaf).c_str(), root_->switches);
    if (!copied) result.warning = copied.error();
    return result;
}

Result<ConcreteItem::Placed> ConcreteItem::createCItem(std::string_view requestedName,
                                                       ConcreteItem& source, bool isMove) {
    // 1. The stored name follows the destination root's encryption.
    EncryptAction action = encryptActionForCopyFrom(source);
    std::string name(requestedName);
    if (name == kPlainInEncryptedRoot)
        action = EncryptAction::None;
    else if (encrypted())
        name += kEncryptedSuffix;
    else if (action == EncryptAction::Decrypt && name.size() > kEncryptedSuffix.size() &&
             name.ends_with(kEncryptedSuffix))
        name.resize(name.size() - kEncryptedSuffix.size());
    return placeCItem(std::move(name), requestedName, source, isMove, action);
}

Result<ConcreteItem::Placed> ConcreteItem::archiveCItem(std::string_view requestedName,
                                                        ConcreteItem& source) {
    EncryptAction action = encryptActionForArchiving(source);
    std::string name(requestedName);
    if (name == kPlainInEncryptedRoot)
        action = EncryptAction::None;
    else if (action == EncryptAction::Encrypt || source.contentEncrypted())
        name += kEncryptedSuffix;
    return placeCItem(std::move(name), requestedName, source, true, action);
}

Result<ConcreteItem::Placed> ConcreteItem::placeCItem(std::string name, std::string_view listedName,
                                                      ConcreteItem& source, bool isMove,
                                                      EncryptAction action) {
    if (Status writable = Access::requireWritable(*this); !writable) return writable.error();
    if (isMove)
        if (Status writable = Access::requireWritable(source); !writable) return writable.error();

    // 2.-4. Names, snapshots and opening up.
    Access::noteNewName(*this, listedName);
    const std::string temporary = copier::temporaryName();
    Result<UniqueFd> folder = Access::openAsFolder(*this);
    if (!folder) return createError(folder.error(), nativePath());
    Result<fs::ItemAttributes*> own = Access::snapshot(*this);
    if (!own) return createError(own.error(), nativePath());
    Result<fs::ItemAttributes*> sourceSnapshot = Access::snapshot(source);
    if (!sourceSnapshot) return createError(sourceSnapshot.error(), source.nativePath());
    Result<UniqueFd> sourceParent =
        isMove ? Access::openParent(source) : Access::openParentForReading(source);
    if (!sourceParent) return createError(sourceParent.error(), source.nativePath());
    const std::string sourceName(source.name());
    std::optional<fs::ItemAttributes> sourceParentSnapshot;
    if (isMove) {
        Result<fs::ItemAttributes> captured = Access::folderSnapshot(
            sourceParent->get(),
            source.root_->absolutePath(parentOfRelative(source.relativePath())));
        if (!captured) return createError(captured.error(), source.nativePath());
        sourceParentSnapshot = std::move(*captured);
    }

    OpenedUp openedSource;
    if (sourceParent->isValid())
        (void)openedSource.open(**sourceSnapshot, sourceParent->get(), sourceName, kOwnerRead);
    OpenedUp openedFolder;
    if (Status open = openedFolder.open(**own, folder->get(), "", kOwnerAll); !open)
        return createError(open.error(), nativePath());
    OpenedUp openedSourceParent;
    if (sourceParentSnapshot)
        (void)openedSourceParent.open(*sourceParentSnapshot, sourceParent->get(), "", kOwnerAll);

    // 5. The object comes in under the temporary name. A move brings in the source itself on
    // one file system; on another its copy, and the source goes only once the copy has its name.
    bool sourceMovedIn = false;
    bool sourceToDelete = false;
    auto bringIn = [&]() -> Status {
        if (isMove && action == EncryptAction::None) {
            if (copier::renameNoReplace(sourceParent->get(), sourceName.c_str(), folder->get(),
                                        temporary.c_str()) == 0) {
                sourceMovedIn = true;
                return {};
            }
            // Another file system: copied, and the source deleted once the copy stands.
            if (errno != EXDEV) return Error::fromErrno(kCreateLoc);
        }
        if ((*sourceSnapshot)->kind() == fs::ItemKind::Folder)
            return Error::posix(EISDIR, kFolderCopyLoc,
                                QStringLiteral("This code shouldn't be called on a directory"));
        copier::CopyOptions options;
        options.newName = temporary;
        options.cryptMode = copier::CryptMode(int(action));
        options.switches = root_->switches;
        if (action != EncryptAction::None) {
            std::optional<QByteArray> password =
                root_->password ? root_->password()
                                : (source.root_ && source.root_->password ? source.root_->password()
                                                                          : std::nullopt);
            if (!password)
                return Error::vorn(EINVAL, kNoPasswordLoc,
                                   QStringLiteral("Encryption password was NULL even though "
                                                  "encryption was enabled"));
            options.password = password->toStdString();
        }
        copier::CopyDestination destination = copier::CopyDestination::borrowing(
            folder->get(), nativePath(), copier::CopyDestination::Use::Once);
        Result<std::string> copied = copier::qxfsCopyObject(
            Access::readPath(source, sourceParent->get()), destination, options);
        if (!copied) return copied.error();
        if (isMove) {
            // The source goes only once the copy on the other file system is on its disk,
            // a folder with all it holds (a link has nothing of its own to flush).
            if (!copier::flushCopy(folder->get(), temporary.c_str(), (*sourceSnapshot)->mode()))
                return Error::fromErrno(kCreateLoc);
            sourceToDelete = true;
        }
        return {};
    };

    // 6. The temporary copy takes the name, exchanged with what stood there.
    std::string replacedName;
    auto putInPlace = [&]() -> Status {
        // A free name is taken at once, with nothing there to open up. A new name needs no
        // flush of its own: the run syncs each written root before it saves the catalog. A
        // locked copy can't move (EPERM), and a file system that can't rename without
        // replacing (ENOTSUP) takes the name by claiming it first: both take the way below.
        if (copier::renameNoReplace(folder->get(), temporary.c_str(), folder->get(),
                                    name.c_str()) == 0)
            return {};
        if (errno != EEXIST && errno != EPERM && errno != ENOTSUP)
            return Error::fromErrno(kCreateLoc);
        // Only a replacement is flushed.
        struct stat st;
        if (fstatat(folder->get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            !copier::flushCopy(folder->get(), temporary.c_str(), (*sourceSnapshot)->mode()))
            return Error::fromErrno(kCreateLoc);
        // Renaming needs no permission on the object itself, but a locked one can't move.
        std::optional<fs::ItemAttributes> existing;
        std::optional<fs::ItemAttributes> temporarySnapshot;
        OpenedUp openedExisting;
        OpenedUp openedTemporary;
        openLockedUp(folder->get(), name, joinRelative(nativePath(), name), existing,
                     openedExisting);
        openLockedUp(folder->get(), temporary, joinRelative(nativePath(), name), temporarySnapshot,
                     openedTemporary);
        ReplaceIntent where;
        where.rootPath = root_->path();
        where.folder = relativePath();
        Result<std::string> placed = placeUnderName(folder->get(), where, temporary, name);
        if (!placed) return placed.error();
        replacedName = *placed;
        return {};
    };

    Status done = bringIn();
    if (done) {
        done = putInPlace();
        // A test stop leaves everything as a crash would.
        if (!done && done.error().code() == ECANCELED)
            return createError(done.error(), nativePath());
    }
    if (!done) {
        // A moved source is the user's only copy: it goes back under its own name, or stays
        // under the temporary one, never deleted.
        if (!sourceMovedIn) {
            deleteQuietly(folder->get(), temporary, joinRelative(nativePath(), temporary));
        } else if (copier::renameNoReplace(folder->get(), temporary.c_str(), sourceParent->get(),
                                           sourceName.c_str()) != 0) {
            // The error names where the object is left, for the user to find it.
            return createError(done.error(), joinRelative(nativePath(), temporary));
        }
        return createError(done.error(), joinRelative(nativePath(), name));
    }
    if (sourceToDelete) {
        // The copy's name reaches the disk before the source goes.
        if (::fsync(folder->get()) != 0)
            return createError(Error::fromErrno(kCreateLoc), joinRelative(nativePath(), name));
        std::string report = source.nativePath();
        if (Status deleted =
                copier::deleteObjectAt(sourceParent->get(), sourceName.c_str(), report);
            !deleted)
            return createError(deleted.error(), source.nativePath());
    }

    // 8. The copy took the source's opened-up mode: it gets the restored one.
    const bool sourceWasOpened = openedSource.changed();
    (void)openedSource.restore();
    // The replaced object is looked at once it is restored (locked again, if it was).
    std::unique_ptr<ConcreteItem> replaced;
    if (!replacedName.empty())
        if (auto old = Access::child(*this, folder->get(), replacedName))
            replaced = std::move(*old);
    Result<std::unique_ptr<ConcreteItem>> made = Access::child(*this, folder->get(), name);
    if (!made) return createError(made.error(), joinRelative(nativePath(), name));
    // A file system that renames only by replacing may give the name's claim's dates to the
    // copy that took its place (FAT through FUSE): they are written again.
    if ((sourceWasOpened || !root_->capabilities.renamesWithoutReplacing) && !isMove)
        (void)(*made)->copyAttributesFrom(source);
    return Placed{std::move(*made), std::move(replaced)};
}

} // namespace vorn::engine
