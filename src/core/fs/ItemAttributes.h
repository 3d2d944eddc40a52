#pragma once

#include "core/fs/Acl.h"
#include "core/fs/AttributeSwitches.h"
#include "core/fs/CatalogInfo.h"
#include "core/fs/XattrSet.h"
#include "core/util/Result.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

namespace vorn::fs {

struct ApplyTarget;
struct FileSystemCapabilities;

enum class ItemKind : int32_t { File = 0, Folder = 1, Link = 2, Special = 3 };

// The snapshot of one file-system object's metadata: catalog information (dates, Finder
// information, fork sizes), owner, group, mode, file flags, extended attributes and access
// control lists, and its kind. It is taken once, queried and possibly changed in memory, and
// written onto the same or another object; it never reads the disk again on its own (a fresh
// snapshot is taken instead). Nothing ever follows a final symbolic link.
//
// Capturing into a reused snapshot allocates nothing once its buffers have grown: one statx,
// one read of the attribute list, and a read per attribute the object really has.
class ItemAttributes {
public:
    ItemAttributes() = default;

    // Capture. The path is required; file names are bytes, so the native form is the exact one.
    static Result<ItemAttributes>
    fromPath(const QString& path, const AttributeSwitches& switches = AttributeSwitches::current());
    static Result<ItemAttributes>
    fromNativePath(const char* path,
                   const AttributeSwitches& switches = AttributeSwitches::current());
    // Replaces this snapshot's contents with those of the object at `path`. On failure the
    // snapshot is left empty.
    Status capture(const char* path, const AttributeSwitches& switches);
    // The same for the object `name` inside the open folder `folderFd` (O_PATH will do), which
    // is how a walk captures: one lookup of one component, nothing on the way followed. `path`
    // is what the snapshot keeps and reports; `name` must not point into this snapshot's path.
    Status captureAt(int folderFd, const char* name, const char* path,
                     const AttributeSwitches& switches);
    // The same in two steps, for a walk that makes the calls on other threads than the one
    // that keeps the snapshots. probeAt makes the capture's first two calls: the status, and the
    // attribute list (into this thread's name buffer). Missing: no such object; Failed: the
    // status can't be read; Plain: the status is all there is to capture (no attribute, list or
    // fork worth reading, and the carried flags are in the status); Listed: there is more to
    // read. captureProbed then makes the snapshot, on any thread for a Plain probe (no call is
    // made), else on the thread that probed (it reads the list from its buffer).
    enum class Probe : uint8_t { Missing, Failed, Plain, Listed };
    struct Probed {
        Probe outcome = Probe::Failed;
        int statusError = 0;
        int listError = 0;
        ssize_t listSize = 0;
        struct statx status; // read only when the status was read
    };
    static Probe probeAt(int folderFd, const char* name, Probed& probed);
    Status captureProbed(const Probed& probed, int folderFd, const char* name, const char* path,
                         const AttributeSwitches& switches);

    // Writes this snapshot onto an object in a fixed order that survives locked objects,
    // missing permissions and file systems that lack a feature: catalog information (unlocking
    // first), extended attributes, access control lists, owner, mode and flags, then the lock.
    // A failed write may leave the object partly updated, but never opened up.
    Status applyTo(const char* path,
                   const AttributeSwitches& switches = AttributeSwitches::current()) const;
    // The same onto an open descriptor (a copier's new file); the path is used for reports and
    // where a call needs one.
    Status
    applyToDescriptor(int fd, const char* pathForReports,
                      const AttributeSwitches& switches = AttributeSwitches::current()) const;
    // The state a file has when its maker has just created it, so that applying needs not ask.
    struct NewFileState {
        uint32_t uid = 0;
        uint32_t gid = 0;
        uint32_t mode = 0; // with the file-type bits
    };
    // The same onto a regular file the caller has just created through `fd` in the given state,
    // with no flags and no access control list of its own: nothing is asked of it first.
    Status applyToNewFile(int fd, const char* pathForReports, const NewFileState& state,
                          const AttributeSwitches& switches = AttributeSwitches::current()) const;
    static Status setAttributes(const ItemAttributes& attributes, const QString& path,
                                const AttributeSwitches& switches = AttributeSwitches::current());
    // Writes this snapshot onto its own object.
    Status reapply(const AttributeSwitches& switches = AttributeSwitches::current()) const;
    // Takes every part of `source` but the path and identity, then writes it onto this
    // snapshot's own object.
    Status copyAttributes(const ItemAttributes& source,
                          const AttributeSwitches& switches = AttributeSwitches::current());
    // The same written through `fd`, a descriptor of this snapshot's own object; `viaPath` names
    // it in reports and where a call needs a path.
    Status copyAttributes(const ItemAttributes& source, int fd, const char* viaPath,
                          const AttributeSwitches& switches = AttributeSwitches::current());

    // Whether two snapshots agree in the compared parts: the locked and folder bits; the
    // creation and backup dates unless either is zero; the modification date of files and
    // packages; owner (unless owners are ignored), group and mode; type and creator codes
    // unless either is zero. Access and attribute-change dates, Finder flags, extended
    // attributes and access control lists are not compared. Of these, only what both
    // objects' file systems hold (`held`) is compared, and dates to the coarser one's step.
    bool sameAttributesAs(const ItemAttributes& other,
                          const AttributeSwitches& switches = AttributeSwitches::current()) const;
    bool sameAttributesAs(const ItemAttributes& other, const AttributeSwitches& switches,
                          const FileSystemCapabilities& held) const;

    // Identity.
    QString path() const;
    const std::string& nativePath() const { return path_; }
    void setPath(std::string path) { path_ = std::move(path); }
    // The last component of the path.
    std::string_view name() const;
    dev_t device() const { return device_; }
    ino_t inode() const { return inode_; }
    // How many names the object has (its hard links).
    uint32_t linkCount() const { return links_; }

    ItemKind kind() const { return kind_; }
    CatalogInfo& catalogInfo() { return catalog_; }
    const CatalogInfo& catalogInfo() const { return catalog_; }
    const XattrSet& xattrs() const { return xattrs_; }
    XattrSet& xattrs() { return xattrs_; }
    const Acl& acl() const { return accessAcl_; }
    const Acl& defaultAcl() const { return defaultAcl_; }
    void setAcl(Acl acl) { accessAcl_ = std::move(acl); }
    void setDefaultAcl(Acl acl) { defaultAcl_ = std::move(acl); }

    uint32_t owner() const { return uid_; }
    uint32_t group() const { return gid_; }
    void setOwner(uint32_t uid, uint32_t gid) {
        uid_ = uid;
        gid_ = gid;
    }
    // The whole st_mode, file-type bits included; setMode keeps the type bits.
    uint32_t mode() const { return mode_; }
    void setMode(uint32_t permissions);
    // The file flags that travel with an item (kCarriedFileFlags of FS_IOC_GETFLAGS).
    uint32_t bsdFlags() const { return flags_; }
    void setBsdFlags(uint32_t flags);
    // Locked is the immutable flag.
    bool isLocked() const;
    void setLocked(bool locked);
    // Node flags in the catalog form: 0x01 locked, 0x10 folder.
    uint16_t nodeFlags() const;
    // The four permission words: owner, group, mode, and a reserved zero.
    std::array<uint32_t, 4> permissions() const;

    bool isPackage() const;
    // The modification date; a package's is that of its newest regular file when later.
    QDateTime modDate() const;
    // The same as the kernel keeps it.
    FileTime modTime() const;
    void setModDate(const QDateTime& date);
    QDateTime creationDate() const;
    void setCreationDate(const QDateTime& date);

    // 8 for a folder; otherwise the data and resource forks' logical sizes added.
    uint64_t size() const;
    uint64_t resourceForkSize() const { return catalog_.rsrcLogicalSize; }
    // Whether the object had a resource fork, empty or not, when it was captured.
    bool hasResourceFork() const { return hasResourceFork_; }
    // A folder's size with everything inside (excluded places add nothing); stops early when
    // the flag is set.
    uint64_t recursiveSize(const std::atomic<bool>* shouldCancel = nullptr) const;
    static bool pathShouldBeIncludedInRecursiveSizeCalculation(std::string_view path);

    // Invisible: a name beginning with ".", the invisible Finder flag, or a name listed in the
    // folder's ".hidden" file.
    bool visible() const;
    void setVisible(bool visible);
    int label() const { return catalog_.finderInfo.label(); }
    uint32_t hfsType() const;
    uint32_t hfsCreator() const;
    // The Finder comment ("" for ".DS_Store"): from the captured attributes, or read from the
    // object when attributes were not captured.
    Result<QString> comments() const;

private:
    Status applyToTarget(ApplyTarget& target, const AttributeSwitches& switches) const;
    // Takes every part of `source` but the path and identity.
    void takePartsOf(const ItemAttributes& source);

    std::string path_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    uint32_t links_ = 0;
    ItemKind kind_ = ItemKind::File;
    uint32_t uid_ = 0;
    uint32_t gid_ = 0;
    uint32_t mode_ = 0;
    uint32_t flags_ = 0;
    CatalogInfo catalog_;
    XattrSet xattrs_;
    bool xattrsCaptured_ = false; // the set holds what the object had (not ignored)
    bool hasResourceFork_ = false;
    Acl accessAcl_;
    Acl defaultAcl_;
    mutable std::optional<bool> isPackage_;
    mutable std::optional<FileTime> packageModDate_;
};

} // namespace vorn::fs
