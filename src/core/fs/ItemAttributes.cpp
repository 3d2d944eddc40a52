/*
 * Works on a metadata snapshot in memory: answers questions about it, changes single parts,
 * compares two snapshots, and hands over to the capture and apply steps that touch the object.
 * Most answers come straight from the captured fields. A package's date, a recursive size, the
 * hide list and an uncaptured comment go to the disk through the stored path, so that path must
 * still lead to the object. Whether a folder is a package, and its newest date, are worked out on
 * first use and kept in mutable members, so const queries can write to the snapshot.
 */
#include "core/fs/ItemAttributes.h"

#include "core/fs/FileSystemCapabilities.h"
#include "core/fs/FinderComment.h"
#include "core/fs/HiddenNames.h"
#include "core/fs/Packages.h"
#include "core/fs/TreeWalk.h"
#include "core/fs/XattrNames.h"
#include "core/util/PathComponents.h"

#include <QFile>

#include <sys/stat.h>

namespace vorn::fs {

QString ItemAttributes::path() const {
    return QFile::decodeName(path_.c_str());
}

// The view points into path_ and ends with the next change of the path. "/usr/lib/" gives "lib";
// the root keeps its "/" instead of becoming empty.
std::string_view ItemAttributes::name() const {
    const std::string_view p = withoutTrailingSlashes(std::string_view(path_));
    const size_t slash = p.rfind('/');
    return slash == std::string_view::npos || p.size() == 1 ? p : p.substr(slash + 1);
}

void ItemAttributes::setMode(uint32_t permissions) {
    // Type bits in the argument are dropped: a file at 0100644 given 0755 becomes 0100755 and
    // stays a file.
    mode_ = (mode_ & S_IFMT) | (permissions & ~uint32_t(S_IFMT));
}

void ItemAttributes::setBsdFlags(uint32_t flags) {
    // Flags outside the carried set are dropped here, so they never reach the apply step from this
    // call.
    flags_ = flags & kCarriedFileFlags;
}

bool ItemAttributes::isLocked() const {
    return (flags_ & kImmutableFlag) != 0;
}

void ItemAttributes::setLocked(bool locked) {
    flags_ = locked ? (flags_ | kImmutableFlag) : (flags_ & ~kImmutableFlag);
}

uint16_t ItemAttributes::nodeFlags() const {
    return uint16_t((isLocked() ? 0x01 : 0) | (kind_ == ItemKind::Folder ? 0x10 : 0));
}

std::array<uint32_t, 4> ItemAttributes::permissions() const {
    return {uid_, gid_, mode_, 0};
}

bool ItemAttributes::isPackage() const {
    if (kind_ != ItemKind::Folder) return false;
    // Judged from the name and Finder information once; later calls return the kept answer.
    if (!isPackage_) isPackage_ = isPackageFolder(name(), catalog_.finderInfo);
    return *isPackage_;
}

QDateTime ItemAttributes::modDate() const {
    return modTime().toDateTime();
}

FileTime ItemAttributes::modTime() const {
    if (!isPackage()) return catalog_.contentModDate;
    if (!packageModDate_) {
        // A package changes when any document inside it does; "._" files are the other
        // platform's metadata, not content.
        FileTime newest = catalog_.contentModDate;
        // The search starts from the package's own date, so the result is never earlier than that.
        // Dates of folders inside don't count, only those of regular files.
        walkTree(path_, true, [&](const WalkEntry& e) {
            if (S_ISREG(e.status.st_mode) && !e.name.starts_with("._"))
                newest = std::max(newest, FileTime::fromTimespec(e.status.st_mtim));
            return WalkStep::Continue;
        });
        packageModDate_ = newest;
    }
    return *packageModDate_;
}

void ItemAttributes::setModDate(const QDateTime& date) {
    catalog_.contentModDate = FileTime::fromDateTime(date);
    // The next modTime() walks the package again and may still report a later date than the one
    // set here, if a file inside is newer.
    packageModDate_.reset();
}

QDateTime ItemAttributes::creationDate() const {
    return catalog_.createDate.toDateTime();
}

void ItemAttributes::setCreationDate(const QDateTime& date) {
    catalog_.createDate = FileTime::fromDateTime(date);
}

uint64_t ItemAttributes::size() const {
    if (kind_ == ItemKind::Folder) return 8;
    return catalog_.dataLogicalSize + catalog_.rsrcLogicalSize;
}

uint64_t ItemAttributes::recursiveSize(const std::atomic<bool>* shouldCancel) const {
    if (kind_ != ItemKind::Folder || !pathShouldBeIncludedInRecursiveSizeCalculation(path_))
        return size();
    // Each folder counts 8, as in size(): a folder holding one subfolder and a 100-byte file comes
    // to 8 + 8 + 100 = 116.
    uint64_t total = 8;
    // Other file systems mounted inside are not this folder's contents (and /proc would be
    // endless), so the walk stays on the folder's own.
    walkTree(path_, true, [&](const WalkEntry& e) {
        // A cancelled walk returns the sum so far, which the caller must not take for the full
        // size. Relaxed order is enough, as the flag guards no other data.
        if (shouldCancel && shouldCancel->load(std::memory_order_relaxed)) return WalkStep::Stop;
        // An excluded folder adds neither its own 8 nor its contents.
        if (!pathShouldBeIncludedInRecursiveSizeCalculation(e.path)) return WalkStep::SkipChildren;
        total += S_ISDIR(e.status.st_mode) ? 8 : uint64_t(e.status.st_size);
        return WalkStep::Continue;
    });
    return total;
}

bool ItemAttributes::pathShouldBeIncludedInRecursiveSizeCalculation(std::string_view path) {
    static constexpr std::string_view kExcludedEndings[] = {"/.Trash",
                                                            "/.Trashes",
                                                            "/Trash",
                                                            "/Network Trash Folder",
                                                            "/Library/Caches",
                                                            "/Network",
                                                            "/var/run",
                                                            "/var/vm",
                                                            "/.fseventsd",
                                                            "/.TemporaryItems",
                                                            "/.HFS+ Private Directory Data\r"};
    // Each ending begins with a slash, so it matches whole components: "/home/Trash" is excluded,
    // "/home/MyTrash" is not. Only the excluded folder itself matches, not paths below it; those
    // are left out because the walk doesn't descend.
    for (const std::string_view ending : kExcludedEndings)
        if (path.ends_with(ending)) return false;
    if (path == "/net" || path == "/Volumes") return false;
    return path.find("/._") == std::string_view::npos;
}

bool ItemAttributes::visible() const {
    const std::string_view n = name();
    if (n.starts_with('.') && n != ".") return false;
    if (catalog_.finderInfo.isInvisible()) return false;
    // Asked last because it alone needs the disk.
    return !isListedInHiddenFile(path_);
}

void ItemAttributes::setVisible(bool visible) {
    // A snapshot without Finder information is visible already; it gets some only to hide.
    if (visible && !catalog_.finderInfo.isPresent()) return;
    // This changes only the Finder flag. An item hidden by a leading dot or by its folder's list
    // stays invisible even after setVisible(true).
    catalog_.finderInfo.setInvisible(!visible);
}

// Folders keep a window rectangle where files keep type and creator.
uint32_t ItemAttributes::hfsType() const {
    // Zero also means "matches anything" in sameAttributesAs, so folders never differ by these
    // codes.
    return kind_ == ItemKind::Folder ? 0 : catalog_.finderInfo.fileType();
}

uint32_t ItemAttributes::hfsCreator() const {
    return kind_ == ItemKind::Folder ? 0 : catalog_.finderInfo.fileCreator();
}

Result<QString> ItemAttributes::comments() const {
    if (name() == ".DS_Store") return QString();
    if (xattrsCaptured_) {
        // Once attributes were captured, a missing comment is an empty one and the object isn't
        // asked again.
        const auto value = xattrs_.value(xattrName::kComment);
        return value ? QString::fromUtf8(value->data(), qsizetype(value->size())) : QString();
    }
    return finderComment(FsObject{-1, path_.c_str()});
}

bool ItemAttributes::sameAttributesAs(const ItemAttributes& other,
                                      const AttributeSwitches& switches) const {
    return sameAttributesAs(other, switches, FileSystemCapabilities{});
}

bool ItemAttributes::sameAttributesAs(const ItemAttributes& other,
                                      const AttributeSwitches& switches,
                                      const FileSystemCapabilities& held) const {
    const CatalogInfo& a = catalog_;
    const CatalogInfo& b = other.catalog_;
    // Past this line both are folders or neither is, so the kind checks below hold for the two
    // alike.
    if ((nodeFlags() & 0x11) != (other.nodeFlags() & 0x11)) return false;

    const auto sameUnlessZero = [](const FileTime& x, const FileTime& y) {
        const UTCDateTime dx = x.toUTCDateTime(), dy = y.toUTCDateTime();
        return dx.isZero() || dy.isZero() || dx == dy;
    };
    if (held.creationDates && !sameUnlessZero(a.createDate, b.createDate)) return false;
    if (!sameUnlessZero(a.backupDate, b.backupDate)) return false;
    // A folder's modification date moves whenever an item inside comes or goes, and it is not
    // written onto folders, so only files and packages compare it.
    const bool comparesModDate = kind_ != ItemKind::Folder || isPackage() || other.isPackage();
    // These are the objects' own dates, not modTime(): a newer file inside a package makes no
    // difference here, and no tree is walked.
    const FileTime& x = a.contentModDate;
    const FileTime& y = b.contentModDate;
    if (comparesModDate &&
        (held.dateStepNs > 1 ? !held.sameDate(x.seconds, x.nanoseconds, y.seconds, y.nanoseconds)
                             : x.toUTCDateTime() != y.toUTCDateTime()))
        return false;

    const bool comparesOwners = !switches.dontSetOwners && held.owners;
    if (comparesOwners && (uid_ != other.uid_ || gid_ != other.gid_)) return false;
    const bool comparesModes = !switches.dontSetModes && held.modes;
    // When modes aren't compared, the type bits still must agree: 0100644 and 0100755 differ by
    // 0111, which the mask clears, while a file and a link (0120777) leave 0020000 and differ.
    if ((comparesModes ? mode_ != other.mode_ : (mode_ ^ other.mode_) & S_IFMT)) return false;

    const auto sameUnlessZeroCode = [](uint32_t x, uint32_t y) {
        return x == 0 || y == 0 || x == y;
    };
    return sameUnlessZeroCode(hfsType(), other.hfsType()) &&
           sameUnlessZeroCode(hfsCreator(), other.hfsCreator());
}

Result<ItemAttributes> ItemAttributes::fromPath(const QString& path,
                                                const AttributeSwitches& switches) {
    // The encoded bytes are a temporary that lives until the call returns, so the pointer must not
    // be kept beyond it.
    return fromNativePath(QFile::encodeName(path).constData(), switches);
}

Result<ItemAttributes> ItemAttributes::fromNativePath(const char* path,
                                                      const AttributeSwitches& switches) {
    ItemAttributes attributes;
    Status status = attributes.capture(path, switches);
    if (!status) return status.error();
    return attributes;
}

Status ItemAttributes::setAttributes(const ItemAttributes& attributes, const QString& path,
                                     const AttributeSwitches& switches) {
    return attributes.applyTo(QFile::encodeName(path).constData(), switches);
}

Status ItemAttributes::reapply(const AttributeSwitches& switches) const {
    return applyTo(path_.c_str(), switches);
}

Status ItemAttributes::copyAttributes(const ItemAttributes& source,
                                      const AttributeSwitches& switches) {
    // The snapshot takes the new parts before anything is written, so after a failed write it
    // already holds the source's values.
    takePartsOf(source);
    return reapply(switches);
}

Status ItemAttributes::copyAttributes(const ItemAttributes& source, int fd, const char* viaPath,
                                      const AttributeSwitches& switches) {
    takePartsOf(source);
    return applyToDescriptor(fd, viaPath, switches);
}

void ItemAttributes::takePartsOf(const ItemAttributes& source) {
    // The assignment below overwrites every member, so what ties the snapshot to its own object
    // (path, device, inode and link count) is set aside first and put back after. Without this,
    // reapply() would write onto the source.
    std::string ownPath = std::move(path_);
    const dev_t ownDevice = device_;
    const ino_t ownInode = inode_;
    const uint32_t ownLinks = links_;
    *this = source;
    path_ = std::move(ownPath);
    device_ = ownDevice;
    inode_ = ownInode;
    links_ = ownLinks;
    packageModDate_.reset(); // computed from this object's own tree when asked
}

} // namespace vorn::fs
