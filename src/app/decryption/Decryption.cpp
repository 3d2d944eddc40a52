/*
 * Decrypts one item through the copier and then, if the item written is a folder, decrypts the
 * encrypted files inside it. decryptItem settles which path to read and where to write, and has
 * the copier make the item, directly or through decryptBeside when no destination is given. It
 * then tries to open the result as a folder and hands the descriptor to decryptFolderContents,
 * which calls itself for each subfolder. The walk works relative to open descriptors, and each
 * encrypted file is deleted only after its decrypted copy is made. The first error ends the work
 * and is returned.
 */
#include "app/decryption/Decryption.h"

#include "app/decryption/DecryptionNames.h"
#include "core/codes/ErrorTexts.h"
#include "core/fs/SetIdBits.h"
#include "core/util/LocalizedString.h"
#include "core/util/Log.h"
#include "core/util/UniqueFd.h"
#include "engine/copier/CopierErrors.h"
#include "engine/copier/EncryptedCopies.h"
#include "engine/copier/ForkCopier.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vorn::app {

namespace {

// Errors made here carry one of these identifiers to tell the failing step apart. kOpenFolderLoc
// also marks a failed fstatat on an entry of a folder.
const QString kOntoSourceLoc = QStringLiteral("6E0D1A52-3C8B-4D4F-9B0E-2A7C5E9F1D34");
const QString kOpenFolderLoc = QStringLiteral("B1F3C7A4-58D2-4E6B-A0C9-7D3E1F2B5A86");
const QString kListFolderLoc = QStringLiteral("4C9A2E71-0B5D-4F38-8E6A-D17B3C9F0E25");
const QString kRemoveLoc = QStringLiteral("F27D8B03-6A1E-49C5-B3D8-5E0A9C4F7B12");

std::string nativePath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

std::string parentOf(const std::string& path) {
    // "/a/b" gives "/a", "/b" gives "/" and a bare "b" gives ".", so the answer can always be
    // opened as a folder. A trailing slash would count as an empty last name, which is why callers
    // clean the path first.
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string lastNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool nameTakenIn(int folder, const std::string& name) {
    struct stat existing;
    // Only ENOENT proves a name free. A link counts as taken even when its target is gone, and so
    // does a name that can't be examined.
    return fstatat(folder, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

copier::CopyOptions decryptOptions(const std::string& name, const QString& password) {
    copier::CopyOptions options;
    options.newName = name;
    options.cryptMode = copier::CryptMode::Decrypt;
    options.password = password.toStdString();
    return options;
}

// A decrypted program that has another owner or group than its encrypted copy was written
// without its set-id bits: said once for it.
void warnOfDroppedSetIdBits(uint32_t sourceMode, const std::string& copy) {
    struct stat made;
    // The source mode is tested first, so a file without set-id bits costs no lstat. If the copy
    // can't be examined, no warning is given and the decryption still counts as done.
    if (!(sourceMode & (S_ISUID | S_ISGID)) || lstat(copy.c_str(), &made) != 0 ||
        !fs::setIdBitsDropped(sourceMode, made.st_mode))
        return;
    logMessage(fs::setIdBitsDroppedWarning(QFile::decodeName(QByteArray::fromStdString(copy)))
                   .toString());
}

// Decrypts `source` into the folder under a free name made from `encryptedName`, trying the
// next one when another object takes the chosen name meanwhile.
Result<std::string> decryptBeside(const std::string& source, const std::string& encryptedName,
                                  copier::CopyDestination& folder, const QString& password) {
    // Holds the name the copier last refused. The predicate rejects it even if the object that
    // held it has vanished since, so the next round moves on: after "report.pdf" is refused,
    // "report-1.pdf" is tried.
    std::string taken;
    for (;;) {
        const std::string name = freeDecryptedName(encryptedName, [&](const std::string& n) {
            return n == taken || nameTakenIn(folder.fd(), n);
        });
        Result<std::string> made =
            copier::qxfsCopyObject(source, folder, decryptOptions(name, password));
        // Only a duplicate name is worth another round; success and every other error go straight
        // to the caller.
        if (made || !copier::isCopierError(made.error(), copier::kDuplicateNameErr)) return made;
        taken = name;
    }
}

// The names in a folder the caller holds open, in order.
Result<std::vector<std::string>> namesIn(int folder, const std::string& path) {
    // closedir closes the descriptor it was given, so the listing runs on a duplicate and the
    // caller's own stays open.
    const int listing = fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (listing < 0) return copier::copierErrno(errno, kListFolderLoc, path);
    DIR* dir = fdopendir(listing);
    if (!dir) {
        // Saved first, because close may overwrite errno.
        const int error = errno;
        ::close(listing);
        return copier::copierErrno(error, kListFolderLoc, path);
    }
    // A duplicate shares its read position with the original descriptor, so an earlier listing
    // could have left it at the end.
    rewinddir(dir);
    std::vector<std::string> names;
    // readdir returns null both at the end and on failure, and only errno tells which. It is
    // cleared before each call, since adding a name may change it.
    errno = 0;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..") names.emplace_back(name);
        errno = 0;
    }
    const int error = errno;
    closedir(dir);
    if (error != 0) return copier::copierErrno(error, kListFolderLoc, path);
    std::sort(names.begin(), names.end());
    return names;
}

// Decrypts every encrypted file beneath the folder held open as `folder`, by descriptors:
// a link is never followed, so nothing outside the tree is read, written or deleted.
Status decryptFolderContents(int folder, const std::string& path, const QString& password) {
    // All names are read before anything is written, so the decrypted files this loop adds aren't
    // visited themselves.
    Result<std::vector<std::string>> names = namesIn(folder, path);
    if (!names) return names.error();
    copier::CopyDestination here = copier::CopyDestination::borrowing(folder, path);
    // The copier opens its source by path: one through the held folder can't be redirected.
    const std::string through = "/proc/self/fd/" + std::to_string(folder) + "/";
    for (const std::string& name : *names) {
        const std::string itemPath = path + "/" + name;
        struct stat item;
        if (fstatat(folder, name.c_str(), &item, AT_SYMLINK_NOFOLLOW) != 0) {
            // An entry that vanished after the listing is passed over; any other failure ends the
            // walk.
            if (errno == ENOENT) continue;
            return copier::copierErrno(errno, kOpenFolderLoc, itemPath);
        }
        if (S_ISDIR(item.st_mode)) {
            // If the entry was swapped for a link since fstatat, O_NOFOLLOW makes this open fail
            // instead of leading out of the tree. Each level keeps its descriptor open until its
            // subfolders are done, so depth costs descriptors.
            UniqueFd inner(
                openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!inner.isValid()) return copier::copierErrno(errno, kOpenFolderLoc, itemPath);
            if (Status done = decryptFolderContents(inner.get(), itemPath, password); !done)
                return done;
            continue;
        }
        // decryptedName gives back a name without the encrypted suffix unchanged, so equality
        // marks a file that needs no decrypting. Links, devices and other special files are left
        // alone as well.
        if (!S_ISREG(item.st_mode) || copier::decryptedName(name) == name) continue;
        Result<std::string> made = decryptBeside(through + name, name, here, password);
        if (!made) return made.error();
        warnOfDroppedSetIdBits(item.st_mode, *made);
        // Reached only once the decrypted copy exists, so a failed decryption keeps the encrypted
        // file.
        if (unlinkat(folder, name.c_str(), 0) != 0)
            return copier::copierErrno(errno, kRemoveLoc, itemPath);
    }
    return {};
}

bool sameItem(const std::string& a, const std::string& b) {
    struct stat first, second;
    // Device and inode together identify an item, which catches two spellings of one path and hard
    // links. A path that can't be examined, such as a destination not yet made, gives false.
    if (lstat(a.c_str(), &first) != 0 || lstat(b.c_str(), &second) != 0) return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

} // namespace

Result<QString> decryptItem(const QString& source, const QString& destination,
                            const QString& password) {
    const std::string given = nativePath(QDir::cleanPath(source));
    // A link the user chose stands for the item it names: the copier would copy the link.
    const QFileInfo chosen(source);
    // A link whose target is missing keeps its own path here, as there is nothing to resolve it
    // to.
    const std::string from =
        chosen.isSymLink() && chosen.exists() ? nativePath(chosen.canonicalFilePath()) : given;
    struct stat sourceStatus {};
    // Read before the copy is made. A failure here only means no set-id warning later; the copier
    // still gets the path and answers for it.
    const bool sourceKnown = lstat(from.c_str(), &sourceStatus) == 0;
    Result<std::string> made = std::string();
    if (destination.isEmpty()) {
        // Beside what the user chose, under its name.
        Result<copier::CopyDestination> folder = copier::CopyDestination::open(parentOf(given));
        if (!folder) return folder.error();
        made = decryptBeside(from, lastNameOf(given), *folder, password);
    } else {
        const std::string to = nativePath(QDir::cleanPath(destination));
        // The text comparison works even when lstat fails on the path; sameItem catches the same
        // item under another path.
        if (to == from || sameItem(to, from))
            return Error::vorn(kDecryptOntoSourceCode, kOntoSourceLoc,
                               localizedString("The encrypted item can't be decrypted onto "
                                               "itself."));
        // Unlike decryptBeside, this doesn't try another name: the user picked this one, so a
        // duplicate comes back as an error.
        made = copier::qxfsCopyObject(from, parentOf(to),
                                      decryptOptions(nameWithinNameMax(lastNameOf(to)), password));
    }
    if (!made) return made.error();
    if (sourceKnown) warnOfDroppedSetIdBits(sourceStatus.st_mode, *made);
    // Opening with O_DIRECTORY also tests the kind of item: ENOTDIR or ELOOP means a file or a
    // link, with nothing to walk, and other errors are real failures.
    UniqueFd folder(open(made->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.isValid()) {
        if (Status done = decryptFolderContents(folder.get(), *made, password); !done)
            return done.error();
    } else if (errno != ENOTDIR && errno != ELOOP) {
        return copier::copierErrno(errno, kOpenFolderLoc, *made);
    }
    return QFile::decodeName(QByteArray::fromStdString(*made));
}

QString decryptionFailureReason(const Error& error) {
    // Tested first, so a decryption failure reads as a wrong password whatever text the error
    // carries.
    if (copier::isCopierError(error, copier::kCryptFailedErr))
        return localizedString("Password incorrect");
    if (error.domain() == errorDomain::vorn && !error.description().isEmpty())
        return error.description();
    return stringForError(error);
}

} // namespace vorn::app
