#include "engine/copier/ForkCopier.h"

#include "core/fs/CatalogInfo.h"
#include "core/util/PathComponents.h"
#include "core/util/UniqueFd.h"
#include "engine/copier/CloseTogether.h"
#include "engine/copier/CopyContext.h"
#include "engine/copier/CopyFlush.h"
#include "engine/copier/DeleteTree.h"
#include "engine/copier/FolderCopy.h"
#include "engine/copier/NamePlacement.h"
#include "engine/copier/ObjectCopy.h"
#include "engine/copier/PathText.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::copier {

namespace {
const QString kMissingLoc = QStringLiteral("26B06D9A-655C-46AA-B51B-46BCE8400F99");
const QString kNameLoc = QStringLiteral("DA708CBD-7F4B-440A-A170-BD23A3D850A3");
const QString kLongNameLoc = QStringLiteral("B8D6E5F5-C75A-4FB6-921B-7962FB60BF1B");
const QString kLookupLoc = QStringLiteral("446BA389-153E-403A-AD4F-210269D5F9FD");
const QString kInsideLoc = QStringLiteral("2D4632F0-1BE8-40FD-899B-F862A9890E73");
const QString kSetAsideLoc = QStringLiteral("AA0E0A3D-9A66-40D2-8B1C-F6559459D19A");
const QString kPlaceLoc = QStringLiteral("227FB097-312E-45B5-AFA0-58BFBBBB75CC");
const QString kFlushLoc = QStringLiteral("E912A6C6-9717-414D-A72E-AA1C4EE77C51");
const QString kRestoreLoc = QStringLiteral("5FF42A52-442F-4DF2-85E2-FFA64D5D4CCB");

std::string_view lastComponent(std::string_view path) {
    path = vorn::withoutTrailingSlashes(path);
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool isUsableName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// Puts a finished copy, made under a temporary name in one folder, in place under its name.
class Placement {
public:
    Placement(int folder, std::string folderPath)
        : folder_(folder), folderPath_(std::move(folderPath)) {}

    int folder() const { return folder_; }
    std::string pathOf(const std::string& name) const { return pathInFolder(folderPath_, name); }

    // Removes a copy that will not be placed; a failure leaves only a temporary name behind.
    void discard(const std::string& temporary) {
        std::string scratch = folderPath_;
        (void)deleteObjectAt(folder_, temporary.c_str(), scratch);
    }

    // Sets the existing object aside under a fresh name. Answers false when it is gone already.
    Result<bool> setAside(const std::string& name) {
        setAside_ = setAsideName();
        if (renameNoReplace(folder_, name.c_str(), folder_, setAside_.c_str()) == 0) return true;
        if (errno == ENOENT) return false;
        return copierErrno(errno, kSetAsideLoc, pathOf(name));
    }

    Status place(const std::string& temporary, const std::string& name) {
        if (renameNoReplace(folder_, temporary.c_str(), folder_, name.c_str()) == 0) return {};
        const std::string path = pathOf(name);
        return errno == EEXIST ? copierError(kDuplicateNameErr, kPlaceLoc, path)
                               : copierErrno(errno, kPlaceLoc, path);
    }

    // Takes a placed copy back out of the way and deletes it.
    void withdraw(const std::string& name) {
        const std::string temporary = temporaryName();
        if (renameNoReplace(folder_, name.c_str(), folder_, temporary.c_str()) == 0)
            discard(temporary);
    }

    // Puts the set-aside object back under its name after the copy failed to take it. On
    // failure the object stays whole under the set-aside name, which the error names.
    Status restore(const std::string& name) {
        if (setAside_.empty() ||
            renameNoReplace(folder_, setAside_.c_str(), folder_, name.c_str()) == 0)
            return {};
        return copierErrno(errno, kRestoreLoc, pathOf(setAside_));
    }

    Status deleteSetAside() {
        std::string scratch = folderPath_;
        return deleteObjectAt(folder_, setAside_.c_str(), scratch);
    }

private:
    int folder_;
    std::string folderPath_;
    std::string setAside_;
};

// The lock of a copy comes once it is in place: a locked object can't be renamed or linked.
Status lockInPlace(CopyContext& context, Placement& placement, fs::ItemAttributes& attributes,
                   bool setAside) {
    if (!context.carriesLocks || !(attributes.bsdFlags() & fs::kLockingFileFlags)) return {};
    const std::string& name = context.topName;
    context.newPath = placement.pathOf(name);
    if (Status locked = context.applyAttributes(attributes, -1, Locks::Now); !locked) {
        placement.withdraw(name);
        if (setAside)
            if (Status back = placement.restore(name); !back) return back;
        return locked;
    }
    return {};
}

// Gives a finished copy its name. With Replace, an object that holds the name is set aside
// only now, deleted once the copy is in place, and put back when the copy can't take its place.
Status putInPlace(CopyContext& context, Placement& placement, fs::ItemAttributes& attributes,
                  const std::string& temporary) {
    const std::string& name = context.topName;
    bool setAside = false;
    Status placed = placement.place(temporary, name);
    if (!placed && context.options.dupeAction == DupeAction::Replace &&
        isCopierError(placed.error(), kDuplicateNameErr)) {
        if (!flushCopy(placement.folder(), temporary.c_str(), attributes.mode())) {
            const int failure = errno;
            placement.discard(temporary);
            return copierErrno(failure, kFlushLoc, placement.pathOf(temporary));
        }
        Result<bool> aside = placement.setAside(name);
        if (!aside) {
            placement.discard(temporary);
            return aside.error();
        }
        setAside = *aside;
        placed = placement.place(temporary, name);
    }
    if (!placed) {
        Status back = setAside ? placement.restore(name) : Status();
        placement.discard(temporary);
        return back ? placed : back;
    }
    if (Status locked = lockInPlace(context, placement, attributes, setAside); !locked)
        return locked;
    if (setAside) return placement.deleteSetAside();
    return {};
}

// Links a whole copy made without a name in under `name`; an existing name is kept
// (EEXIST). An unprivileged process may not link a descriptor in before Linux 6.10: its /proc
// link does the same.
int linkIn(int fd, int folder, const char* name) {
    static std::atomic<bool> throughProc{false};
    if (!throughProc.load(std::memory_order_relaxed)) {
        if (linkat(fd, "", folder, name, AT_EMPTY_PATH) == 0) return 0;
        if (errno != ENOENT && errno != EPERM) return -1;
    }
    char procPath[32];
    std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd);
    if (linkat(AT_FDCWD, procPath, folder, name, AT_SYMLINK_FOLLOW) != 0) return -1;
    throughProc.store(true, std::memory_order_relaxed);
    return 0;
}

// Puts a copy made without a name in place: linked in under its name when that is free;
// with Replace and the name taken, under a temporary name first and then as any copy.
Status putUnnamedInPlace(CopyContext& context, Placement& placement, fs::ItemAttributes& attributes,
                         int copy) {
    const std::string& name = context.topName;
    if (linkIn(copy, placement.folder(), name.c_str()) == 0)
        return lockInPlace(context, placement, attributes, false);
    const std::string path = placement.pathOf(name);
    if (errno != EEXIST) return copierErrno(errno, kPlaceLoc, path);
    if (context.options.dupeAction != DupeAction::Replace)
        return copierError(kDuplicateNameErr, kPlaceLoc, path);
    const std::string temporary = temporaryName();
    if (linkIn(copy, placement.folder(), temporary.c_str()) != 0)
        return copierErrno(errno, kPlaceLoc, placement.pathOf(temporary));
    return putInPlace(context, placement, attributes, temporary);
}
} // namespace

Result<UniqueFd> startCopyInto(const fs::ItemAttributes& attributes, CopyDestination& destination,
                               const std::string& name) {
    if (destination.refusesUnnamedFiles()) return UniqueFd();
    return makeUnnamedFile(attributes, destination, name);
}

Status copyOpenFileInto(UniqueFd source, UniqueFd started, uint64_t size,
                        fs::ItemAttributes& attributes, CopyDestination& destination,
                        const std::string& name, const fs::AttributeSwitches& switches) {
    CopyOptions plain;
    plain.switches = switches;
    CopyContext context(plain, destination.processIsRoot());
    context.topName = name;
    context.sourcePath = attributes.nativePath();
    context.newPath = destination.pathOf(name);
    const int folder = destination.fd();
    Placement placement(folder, destination.path());
    if (!started.isValid() && !destination.refusesUnnamedFiles()) {
        Result<UniqueFd> made = makeUnnamedFile(attributes, destination, name);
        if (!made) return made.error();
        started = std::move(*made);
    }
    if (started.isValid()) {
        if (Status filled = fillUnnamedFile(context, source.get(), size, attributes, destination,
                                            started.get(), CryptMode::None);
            !filled)
            return filled;
        const int linked = linkIn(started.get(), folder, name.c_str());
        const int failure = errno;
        // Neither is needed once the copy has its name (a lock is set by path).
        closeTogether(source, started);
        if (linked != 0)
            return failure == EEXIST ? copierError(kDuplicateNameErr, kPlaceLoc, context.newPath)
                                     : copierErrno(failure, kPlaceLoc, context.newPath);
        return lockInPlace(context, placement, attributes, false);
    }
    const std::string temporary = temporaryName();
    context.newPath = destination.pathOf(temporary);
    if (Status copied = copyOpenFile(context, source.get(), size, attributes, folder,
                                     temporary.c_str(), CryptMode::None, Locks::Later);
        !copied)
        return copied;
    if (Status placed = placement.place(temporary, name); !placed) {
        placement.discard(temporary);
        return placed;
    }
    return lockInPlace(context, placement, attributes, false);
}

Result<std::string> qxfsCopyObject(const std::string& source, const std::string& destinationFolder,
                                   const CopyOptions& options) {
    if (source.empty() || destinationFolder.empty()) return copierError(kParamErr, kMissingLoc);
    Result<CopyDestination> destination =
        CopyDestination::open(destinationFolder, CopyDestination::Use::Once);
    if (!destination) return destination.error();
    return qxfsCopyObject(source, *destination, options);
}

Result<std::string> qxfsCopyObject(const std::string& source, CopyDestination& destination,
                                   const CopyOptions& options) {
    if (source.empty() || destination.fd() < 0) return copierError(kParamErr, kMissingLoc);
    const std::string name =
        options.newName.empty() ? std::string(lastComponent(source)) : options.newName;
    if (!isUsableName(name)) return copierError(kParamErr, kNameLoc, name);
    if (name.size() > NAME_MAX) return copierErrno(ENAMETOOLONG, kLongNameLoc, name);

    // "link/" would name the link's target; the copier copies the link itself.
    const std::string sourcePath(vorn::withoutTrailingSlashes(source));
    CopyContext context(options, destination.processIsRoot());
    context.topName = name;
    Result<fs::ItemAttributes> captured =
        fs::ItemAttributes::fromNativePath(sourcePath.c_str(), context.switches);
    if (!captured) return captured.error();
    fs::ItemAttributes& attributes = *captured;
    const bool isFolder = S_ISDIR(attributes.mode());
    const int folder = destination.fd();
    std::string finalPath = destination.pathOf(name);
    Placement placement(folder, destination.path());
    context.sourcePath = sourcePath;

    // A file is made without a name and linked in whole: a taken name is answered then.
    // The callback is told of a copy under its temporary name, so it needs one.
    if (S_ISREG(attributes.mode()) && !options.callback && !destination.refusesUnnamedFiles()) {
        context.newPath = finalPath;
        Result<UniqueFd> made = copyFileUnnamed(context, AT_FDCWD, sourcePath.c_str(), attributes,
                                                destination, options.cryptMode);
        if (!made) return made.error();
        if (made->isValid()) {
            if (Status placed = putUnnamedInPlace(context, placement, attributes, made->get());
                !placed)
                return placed.error();
            return finalPath;
        }
    }

    // Without leave to replace, a taken name fails before a folder is copied.
    if (isFolder && options.dupeAction != DupeAction::Replace) {
        struct stat existing;
        if (fstatat(folder, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0)
            return copierError(kDuplicateNameErr, kLookupLoc, finalPath);
        if (errno != ENOENT) return copierErrno(errno, kLookupLoc, finalPath);
    }
    if (isFolder) {
        Result<bool> inside = liesInside(folder, attributes);
        if (!inside) return inside.error();
        if (*inside)
            return copierError(kDestinationInsideSourceErr, kInsideLoc, destination.path());
    }

    const std::string temporary = temporaryName();
    context.newPath = destination.pathOf(temporary);
    Status made = isFolder ? copyFolder(context, attributes, folder, temporary.c_str())
                           : copyItem(context, AT_FDCWD, sourcePath.c_str(), attributes, folder,
                                      temporary.c_str(), options.cryptMode, Locks::Later);
    if (!made) {
        // A file copy removes itself; a name some other object took in the meantime stays.
        if (isFolder && !isCopierError(made.error(), kDuplicateNameErr))
            placement.discard(temporary);
        return made.error();
    }
    if (Status told = isFolder ? Status() : context.notify(0, name); !told) {
        placement.discard(temporary);
        return told.error();
    }

    if (Status placed = putInPlace(context, placement, attributes, temporary); !placed)
        return placed.error();
    return finalPath;
}

} // namespace vorn::copier
