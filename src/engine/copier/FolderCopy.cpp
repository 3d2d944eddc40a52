/*
 * Builds a copy of a folder tree by recursion over open descriptors, and tests whether a
 * destination lies within the source. copyFolder opens the source and hands it to TreeCopier at
 * depth 0; copy makes one folder and calls copyContents, which copies the items that aren't
 * folders and then calls copy again for each subfolder, one depth further down. The levels share
 * the context's paths, which PathStep lengthens and restores, and its snapshots. A failure ends
 * the recursion and leaves what was already made.
 */
#include "engine/copier/FolderCopy.h"

#include "core/util/UniqueFd.h"
#include "engine/copier/CopierErrors.h"
#include "engine/copier/FolderListing.h"
#include "engine/copier/ForkData.h"
#include "engine/copier/ObjectCopy.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace vorn::copier {

namespace {
const QString kAncestorLoc = QStringLiteral("200F1B28-02D3-4D79-9931-AB2EB1282D87");
const QString kParentLoc = QStringLiteral("38F08D78-B343-48F7-9FC5-CDB90B34D79B");
const QString kOpenSourceLoc = QStringLiteral("FA1DFE1C-17B8-480F-99F4-2F77D94613AE");
const QString kOpenTopLoc = QStringLiteral("D6CDEB16-2CE0-4531-9C8E-08C6DF79C3DE");
const QString kCreateLoc = QStringLiteral("9B73F4D4-D5F4-4CC0-8CEA-F73C85719DFC");
const QString kOpenCopyLoc = QStringLiteral("FB92B1B3-176C-47BA-A8F0-5F06178B5AA4");

class TreeCopier {
public:
    explicit TreeCopier(CopyContext& context) : context_(context) {}

    // Makes the folder `name` in `destinationDir` from the open source folder, fills it, and
    // gives it its attributes.
    Status copy(int sourceFolder, fs::ItemAttributes& attributes, int destinationDir,
                const char* name, int depth, Locks locks) {
        // Owner-only for now, so the folder can be filled even when the source's mode forbids
        // writing; an existing object of that name is an error, not merged into.
        if (mkdirat(destinationDir, name, 0700) != 0)
            return errno == EEXIST ? copierError(kDuplicateNameErr, kCreateLoc, context_.newPath)
                                   : copierErrno(errno, kCreateLoc, context_.newPath);
        UniqueFd folder(openat(destinationDir, name, kFolderOpenFlags));
        if (!folder.isValid()) return copierErrno(errno, kOpenCopyLoc, context_.newPath);
        if (Status s = copyResourceFork(sourceFolder, folder.get(), context_.newPath); !s) return s;
        // Told before the contents are copied, so the callback hears of a folder ahead of what it
        // holds.
        if (Status s = context_.notify(depth, name); !s) return s;
        const int limit = context_.options.maxLevels;
        // The top folder is filled whatever the limit. With maxLevels 2, folders at depth 1 are
        // filled and those at depth 2 stay empty; 0 or less means no limit.
        if (depth == 0 || limit <= 0 || depth < limit)
            if (Status s = copyContents(sourceFolder, folder.get(), depth); !s) return s;
        // Last, because adding entries changes the folder's modification time and a read-only mode
        // could block them.
        return context_.applyAttributes(attributes, folder.get(), locks);
    }

private:
    // The folder's own items first, then each subfolder in turn.
    Status copyContents(int sourceFolder, int folder, int depth) {
        std::vector<std::string> subfolders;
        if (Status s = copyItems(sourceFolder, folder, depth, subfolders); !s) return s;
        for (const std::string& name : subfolders) {
            PathStep intoSource(context_.sourcePath, name);
            PathStep intoCopy(context_.newPath, name);
            UniqueFd sourceSub(openat(sourceFolder, name.c_str(), kFolderOpenFlags));
            if (!sourceSub.isValid()) {
                if (errno == ENOENT) continue; // gone since it was listed
                return copierErrno(errno, kOpenSourceLoc, context_.sourcePath);
            }
            // One snapshot per depth, reused by the siblings there: it must outlast the recursive
            // copy, which applies it at its end, while deeper levels fill their own. Held by
            // pointer, so growing the vector further down leaves the reference below valid.
            while (context_.folderSnapshots.size() <= size_t(depth))
                context_.folderSnapshots.push_back(std::make_unique<fs::ItemAttributes>());
            fs::ItemAttributes& snapshot = *context_.folderSnapshots[size_t(depth)];
            if (Status s = snapshot.capture(context_.sourcePath.c_str(), context_.switches); !s)
                return s;
            if (Status s =
                    copy(sourceSub.get(), snapshot, folder, name.c_str(), depth + 1, Locks::Now);
                !s)
                return s;
        }
        return {};
    }

    // Copies the files, links and special files of a folder and collects its subfolders.
    Status copyItems(int sourceFolder, int folder, int depth,
                     std::vector<std::string>& subfolders) {
        return forEachEntry(sourceFolder, context_.sourcePath,
                            [&](const char* name, unsigned char type) {
                                // Folders are put off, so the listing is closed before the
                                // descent. An entry of unknown type goes to copyItem, which
                                // decides by its mode.
                                if (type == DT_DIR) {
                                    subfolders.emplace_back(name);
                                    return Status();
                                }
                                return copyItem(sourceFolder, name, folder, depth, subfolders);
                            });
    }

    Status copyItem(int sourceFolder, const char* name, int folder, int depth,
                    std::vector<std::string>& subfolders) {
        PathStep intoSource(context_.sourcePath, name);
        // Overwritten by each item, so it serves only until that item is copied; subfolders need
        // the longer-lived snapshots of copyContents.
        fs::ItemAttributes& snapshot = context_.scratch;
        if (Status s = snapshot.capture(context_.sourcePath.c_str(), context_.switches); !s) {
            // Gone since it was listed: there is nothing to copy.
            if (s.error().domain() == errorDomain::posix && s.error().code() == ENOENT) return {};
            return s;
        }
        // Reached when the listing didn't give the type, or the name became a folder since.
        if (S_ISDIR(snapshot.mode())) {
            subfolders.emplace_back(name);
            return {};
        }
        PathStep intoCopy(context_.newPath, name);
        if (Status s = copier::copyItem(context_, sourceFolder, name, snapshot, folder, name,
                                        CryptMode::None, Locks::Now);
            !s)
            return s;
        return context_.notify(depth + 1, name);
    }

    CopyContext& context_;
};
} // namespace

Result<bool> liesInside(int destinationDir, const fs::ItemAttributes& sourceFolder) {
    // Opened anew, so the loop can close its descriptors while the caller's stays open.
    UniqueFd current(openat(destinationDir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (;;) {
        struct stat st;
        if (!current.isValid() || fstat(current.get(), &st) != 0)
            return copierErrno(errno, kAncestorLoc, "..");
        // Mount points are crossed: a volume mounted inside the source is inside it too.
        if (st.st_dev == sourceFolder.device() && st.st_ino == sourceFolder.inode()) return true;
        UniqueFd parent(openat(current.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat parentStat;
        if (!parent.isValid() || fstat(parent.get(), &parentStat) != 0)
            return copierErrno(errno, kParentLoc, "..");
        // The root's parent is the root itself, which ends the climb. For a source /a/b and a
        // destination /a/b/c, the first round compares c and the second finds b, so the answer is
        // true.
        if (parentStat.st_dev == st.st_dev && parentStat.st_ino == st.st_ino)
            return false; // the root
        current = std::move(parent);
    }
}

Status copyFolder(CopyContext& context, fs::ItemAttributes& attributes, int destinationDir,
                  const char* name) {
    UniqueFd source(open(context.sourcePath.c_str(), kFolderOpenFlags));
    if (!source.isValid()) return copierErrno(errno, kOpenTopLoc, context.sourcePath);
    return TreeCopier(context).copy(source.get(), attributes, destinationDir, name, 0,
                                    Locks::Later);
}

} // namespace vorn::copier
