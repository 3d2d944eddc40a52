/*
 * Makes a new file, link or special file from a source object. copyItem picks the way by the
 * snapshot's file type and creates the copy directly under its name, while the unnamed variants
 * create a regular file that has no name until it is linked in. Both ways of copying a regular
 * file meet in fillFile, which stops at the first step that fails. A named copy that fails after
 * its creation is unlinked again; an unnamed one disappears when its descriptor closes.
 */
#include "engine/copier/ObjectCopy.h"

#include "core/util/UniqueFd.h"
#include "engine/copier/CopierErrors.h"
#include "engine/copier/ForkData.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::copier {

namespace {
// These identifiers go into the errors to tell which step failed; the creation of files, links and
// special files shares kCreateLoc.
const QString kOpenSourceLoc = QStringLiteral("26C9F0CA-F9CF-4C25-AB98-964240E88940");
const QString kStatSpecialLoc = QStringLiteral("0CEFB864-2F5B-4246-A790-96CE28AC3E95");
const QString kStatSourceLoc = QStringLiteral("4913DA68-9030-43FC-8192-4BA18BAA2096");
const QString kChangedSourceLoc = QStringLiteral("EDEA5051-982A-40AB-8FDD-EC45A8347352");
const QString kCreateLoc = QStringLiteral("6BFCE926-9D57-48D9-B7F7-86FB3D3A2C8D");
const QString kReadLinkLoc = QStringLiteral("D4B2F8B9-58A4-42A0-9FD0-4818EC32A47E");
const QString kLongLinkLoc = QStringLiteral("0D818036-BFE8-42FC-B0A8-D06F8E4EA88E");

// The error of a create that met an existing name is the duplicate-name error.
Error createError(int code, const std::string& path) {
    return code == EEXIST ? copierError(kDuplicateNameErr, kCreateLoc, path)
                          : copierErrno(code, kCreateLoc, path);
}

Status copyFileData(CopyContext& context, int source, int destination, uint64_t size,
                    CryptMode cryptMode, CopyDevices devices) {
    if (cryptMode == CryptMode::None)
        return copyPlainData(source, destination, size, context.newPath, devices);
    const CipherDirection direction =
        cryptMode == CryptMode::Encrypt ? CipherDirection::Encrypt : CipherDirection::Decrypt;
    return copyCryptedData(source, destination, size, direction, context.options.password,
                           context.newPath);
}

// The source file opened for reading, and its size now.
struct OpenSource {
    UniqueFd fd;
    uint64_t size = 0;
};

Result<OpenSource> openSource(CopyContext& context, int sourceDir, const char* sourceName) {
    OpenSource source;
    // O_NOFOLLOW refuses a link put in the file's place since the snapshot, and O_NONBLOCK keeps
    // the open from waiting on a fifo put there.
    source.fd.reset(
        openat(sourceDir, sourceName, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (!source.fd.isValid()) return copierErrno(errno, kOpenSourceLoc, context.sourcePath);
    struct stat st;
    // Asked of the descriptor rather than the name, so the type and size belong to the very object
    // that is read afterwards.
    if (fstat(source.fd.get(), &st) != 0)
        return copierErrno(errno, kStatSourceLoc, context.sourcePath);
    // Replaced by something else since its snapshot was taken.
    if (!S_ISREG(st.st_mode)) return copierErrno(EINVAL, kChangedSourceLoc, context.sourcePath);
    // The size comes from this look, not from the snapshot, since the file may have grown or
    // shrunk in between.
    source.size = uint64_t(st.st_size);
    return source;
}

// The data, the resource fork when the snapshot saw one, then the attributes.
Status fillFile(CopyContext& context, int source, uint64_t size, fs::ItemAttributes& attributes,
                int copy, CryptMode cryptMode, Locks locks, CopyDevices devices,
                const std::optional<fs::ItemAttributes::NewFileState>& state) {
    // The attributes must come last: writing data after them would move the copy's modification
    // time again.
    Status made = copyFileData(context, source, copy, size, cryptMode, devices);
    if (made && attributes.hasResourceFork())
        made = copyResourceFork(source, copy, context.newPath);
    if (made) made = context.applyAttributes(attributes, copy, locks, state);
    return made;
}

Status copyFile(CopyContext& context, int sourceDir, const char* sourceName,
                fs::ItemAttributes& attributes, int destinationDir, const char* name,
                CryptMode cryptMode, Locks locks) {
    Result<OpenSource> source = openSource(context, sourceDir, sourceName);
    if (!source) return source.error();
    return copyOpenFile(context, source->fd.get(), source->size, attributes, destinationDir, name,
                        cryptMode, locks);
}

// Where a file system doesn't make files without a name, or the kernel predates them.
bool unnamedFilesRefused(int code) {
    // A kernel that doesn't know O_TMPFILE sees an attempt to open a folder for writing, hence
    // EISDIR.
    return code == EOPNOTSUPP || code == EISDIR || code == EINVAL || code == ENOSYS;
}

// Links are copied as links: their text is never followed, nor encrypted (a link can't hold
// the cipher's bytes).
Status copyLink(CopyContext& context, int sourceDir, const char* sourceName,
                fs::ItemAttributes& attributes, int destinationDir, const char* name, Locks locks) {
    // readlinkat neither terminates the text nor reports that it cut it. With a PATH_MAX of 4096
    // the buffer holds 4097 bytes: a length of 4096 leaves room for the terminator, while 4097
    // means a full buffer and perhaps a cut target, so it is refused.
    char target[PATH_MAX + 1];
    const ssize_t length = readlinkat(sourceDir, sourceName, target, sizeof target);
    if (length < 0) return copierErrno(errno, kReadLinkLoc, context.sourcePath);
    if (size_t(length) >= sizeof target)
        return copierErrno(ENAMETOOLONG, kLongLinkLoc, context.sourcePath);
    target[length] = '\0';
    // symlinkat fails on an existing name instead of replacing it, so the unlink below is reached
    // only after this call has made the link.
    if (symlinkat(target, destinationDir, name) != 0) return createError(errno, context.newPath);
    Status made = context.applyAttributes(attributes, -1, locks);
    if (!made) unlinkat(destinationDir, name, 0);
    return made;
}

// Fifos, sockets and devices are made anew with the source's kind and device number.
Status copySpecial(CopyContext& context, int sourceDir, const char* sourceName,
                   fs::ItemAttributes& attributes, int destinationDir, const char* name,
                   Locks locks) {
    struct stat st;
    if (fstatat(sourceDir, sourceName, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return copierErrno(errno, kStatSpecialLoc, context.sourcePath);
    // Only the kind is taken from the source's mode; the permissions stay at 0600 or less until
    // the attributes are applied. The device number matters for device nodes alone.
    if (mknodat(destinationDir, name, (st.st_mode & S_IFMT) | 0600, st.st_rdev) != 0)
        return createError(errno, context.newPath);
    Status made = context.applyAttributes(attributes, -1, locks);
    if (!made) unlinkat(destinationDir, name, 0);
    return made;
}

// A file without a name is made with its final permissions, as far as they are safe before its
// owner is: no set-id or sticky bits, and writable by its owner while the copier still writes it.
uint32_t unnamedCreateMode(const fs::ItemAttributes& attributes,
                           const CopyDestination& destination) {
    // A source of mode 04755 gives 0755 here. One of mode 0444 stays 0444 for root, but becomes
    // 0644 for other users.
    uint32_t createMode = attributes.mode() & 0777;
    if (!destination.processIsRoot()) createMode |= 0600;
    return createMode;
}
} // namespace

Status copyOpenFile(CopyContext& context, int source, uint64_t size, fs::ItemAttributes& attributes,
                    int destinationDir, const char* name, CryptMode cryptMode, Locks locks) {
    // O_EXCL fails on any existing name, even a dangling link, so a later failure unlinks a name
    // that was created here. Mode 0600 keeps other users out while the file is being filled.
    UniqueFd copy(
        openat(destinationDir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!copy.isValid()) return createError(errno, context.newPath);
    // Only a folder descriptor is known here, so the destination's device is left at 0, meaning
    // unknown.
    const CopyDevices devices{attributes.device(), 0};
    Status made = fillFile(context, source, size, attributes, copy.get(), cryptMode, locks, devices,
                           std::nullopt);
    if (!made) unlinkat(destinationDir, name, 0);
    return made;
}

Result<UniqueFd> copyFileUnnamed(CopyContext& context, int sourceDir, const char* sourceName,
                                 fs::ItemAttributes& attributes, CopyDestination& destination,
                                 CryptMode cryptMode) {
    Result<OpenSource> source = openSource(context, sourceDir, sourceName);
    if (!source) return source.error();
    return copyOpenFileUnnamed(context, source->fd.get(), source->size, attributes, destination,
                               cryptMode);
}

Result<UniqueFd> makeUnnamedFile(const fs::ItemAttributes& attributes, CopyDestination& destination,
                                 std::string_view name) {
    // O_EXCL is left out on purpose: with O_TMPFILE it would forbid linking the file in later.
    UniqueFd copy(openat(destination.fd(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC,
                         unnamedCreateMode(attributes, destination)));
    if (!copy.isValid()) {
        // The copy's path is spelled out only for an error: a file a copy, it costs an allocation.
        if (!unnamedFilesRefused(errno)) return createError(errno, destination.pathOf(name));
        // A refusal is not an error: the invalid descriptor is returned as a success, so callers
        // must test isValid() before using it.
        destination.noteUnnamedFilesRefused();
    }
    return copy;
}

Status fillUnnamedFile(CopyContext& context, int source, uint64_t size,
                       fs::ItemAttributes& attributes, CopyDestination& destination, int copy,
                       CryptMode cryptMode) {
    // The mode is computed just as makeUnnamedFile does for the creation; the two must stay the
    // same, or the state would describe another file than the one made.
    const std::optional<fs::ItemAttributes::NewFileState> state =
        destination.newFileState(unnamedCreateMode(attributes, destination));
    const CopyDevices devices{attributes.device(), destination.device()};
    // Locks::Later leaves the locks to be applied by the caller after this returns.
    return fillFile(context, source, size, attributes, copy, cryptMode, Locks::Later, devices,
                    state);
}

Result<UniqueFd> copyOpenFileUnnamed(CopyContext& context, int source, uint64_t size,
                                     fs::ItemAttributes& attributes, CopyDestination& destination,
                                     CryptMode cryptMode) {
    Result<UniqueFd> copy = makeUnnamedFile(attributes, destination, context.topName);
    if (!copy || !copy->isValid()) return copy;
    // On failure the returned error drops `copy`, which closes the only descriptor of the file,
    // and the kernel then frees it; there is no name to unlink.
    if (Status made =
            fillUnnamedFile(context, source, size, attributes, destination, copy->get(), cryptMode);
        !made)
        return made.error();
    return copy;
}

Status copyItem(CopyContext& context, int sourceDir, const char* sourceName,
                fs::ItemAttributes& attributes, int destinationDir, const char* name,
                CryptMode cryptMode, Locks locks) {
    // The type is the snapshot's. If the object has changed since, openSource rejects what is no
    // longer a regular file, and readlinkat fails on what is no longer a link. Whatever is neither
    // goes to copySpecial, so folders must not be passed in: mknodat can't make them.
    const uint32_t mode = attributes.mode();
    if (S_ISREG(mode))
        return copyFile(context, sourceDir, sourceName, attributes, destinationDir, name, cryptMode,
                        locks);
    if (S_ISLNK(mode))
        return copyLink(context, sourceDir, sourceName, attributes, destinationDir, name, locks);
    return copySpecial(context, sourceDir, sourceName, attributes, destinationDir, name, locks);
}

} // namespace vorn::copier
