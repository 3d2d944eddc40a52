#pragma once

#include "core/fs/ItemAttributes.h"
#include "core/util/Result.h"
#include "core/util/UniqueFd.h"
#include "engine/copier/CopyDestination.h"

#include <QString>

#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace vorn::model {
class Root;
}

namespace vorn::engine {

class ConcreteRoot;

// Suffix of every object but folders and ".DS_Store" in a root that stores encrypted copies.
inline constexpr std::string_view kEncryptedSuffix = ".vornencrypted";
inline constexpr std::string_view kPlainInEncryptedRoot = ".DS_Store";

// What a copy between two roots does to the content.
enum class EncryptAction : int { None = 0, Encrypt = 1, Decrypt = 2 };

// One file-system object (file, folder, link or special file) under one root: the engine's
// handle for reading it, listing it and changing the file system around it.
//
// An object is known by its path relative to its root and its (st_dev, st_ino): every
// operation opens what it needs beneath the root's open folder without following a link, and
// checks that it found the same object. Nothing is held open between operations, so a
// million-item preview costs no descriptors. Every change is made safe: a new copy is written
// under a temporary name and then exchanged with what it replaces, which is handed back; locked
// or write-protected objects are opened up for the moment of a change and restored.
//
// An object reached through a followed link (resolvingLinks) lies anywhere: it is for reading
// only, and every change through it is refused.
class ConcreteItem {
public:
    // The object at `relative` (bytes, components joined by "/"; "" for the root's folder).
    static Result<std::unique_ptr<ConcreteItem>> make(ConcreteRoot& root, std::string relative);
    virtual ~ConcreteItem();
    ConcreteItem(const ConcreteItem&) = delete;
    ConcreteItem& operator=(const ConcreteItem&) = delete;

    // The absolute path, for reports and rules.
    virtual QString path() const;
    std::string nativePath() const;
    // "" for a root's folder and for an object reached through a link.
    std::string_view relativePath() const { return resolved_ ? std::string_view() : storedPath(); }
    // The last component ("" for a root's folder).
    std::string_view name() const;
    dev_t device() const { return device_; }
    ino_t inode() const { return inode_; }
    bool isReadOnly() const { return resolved_; }

    ConcreteRoot* concreteRoot() const { return root_; }
    virtual model::Root* owningRoot() const;

    // The parent folder (not for a root's folder or an object reached through a link).
    Result<std::unique_ptr<ConcreteItem>> enclosingItem() const;
    // True when the object can no longer be found where the scan saw it.
    bool hasChangedSinceScan() const;
    // What the first snapshot (the scan's) showed of the object's content: a later change to it
    // shows in one of these, since the kernel moves the status-change time on every write.
    struct SeenState {
        mode_t type = 0;   // the file-type bits
        uint64_t size = 0; // of the data
        fs::FileTime modified;
        fs::FileTime statusChanged;
    };
    SeenState seenState() const;
    // Whether `now` shows the object the scan saw: the same identity and kind and, with
    // `content`, the same size, modification and status-change times. An object never read
    // matches nothing.
    bool isAsScanned(const struct stat& now, bool content) const;

    // The cached snapshot, read again when it was dropped; null when it can't be read.
    virtual const fs::ItemAttributes* attributes() const;
    Result<const fs::ItemAttributes*> attributesWithError() const;
    void refreshAttributes();
    // True when either has no snapshot.
    bool hasSameAttributesAs(const ConcreteItem& other) const;
    virtual Status copyAttributesFrom(const ConcreteItem& other);
    // Writes a snapshot's contents onto this object (through its folder) and keeps them.
    Status applyAttributes(const fs::ItemAttributes& attributes);

    // The names in this folder: in an encrypted root without the encryption suffix, each once,
    // sorted ignoring case; otherwise in the file system's order.
    virtual Result<std::vector<std::string>> childrenNames() const;
    // While set, childrenNames answers the cache and every create adds its name to it.
    void buildChildrenNameCache();
    void releaseChildrenNameCache();

    // The child of that name, or null (and no error) when there is none. With resolvingLinks a
    // link is followed (for reading only).
    virtual Result<std::unique_ptr<ConcreteItem>> concreteChildNamed(std::string_view name,
                                                                     bool resolvingLinks) const;
    // The same in steps for a folder held open, the calls and the snapshot apart from the
    // object made of them: probeChild makes the calls (on any thread; false where the lookup
    // must be left to concreteChildNamed); captureChild takes the snapshot of a child the probe
    // found, on the thread that probed (see fs::ItemAttributes::captureProbed), into a snapshot
    // kept for it, whose buffers serve again; childFromCapture then makes the child's object on
    // the thread that keeps the objects: the object takes the snapshot and leaves in its place
    // one it no longer needs (or none), to capture into next.
    bool probeChild(const std::string& name, fs::ItemAttributes::Probed& probed) const;
    Status captureChild(std::string_view name, const fs::ItemAttributes::Probed& probed,
                        fs::ItemAttributes& into) const;
    std::unique_ptr<ConcreteItem>
    childFromCapture(std::string_view name, std::unique_ptr<fs::ItemAttributes>& captured) const;
    // While a folder is held open, its children are looked up and listed through one
    // descriptor instead of opening the folder beneath the root each time. The scan holds the
    // folder it works on and releases it when it moves on; nothing else stays open. A folder
    // held while copies go on beside it (a run holds those it fills until their copies are made)
    // is held `apart`: its descriptor is numbered above those that come and go, so that taking
    // and letting go of such folders leaves no single gaps below, and the two descriptors of
    // each copy stay neighbours, closed in one call.
    Status holdOpen(bool apart = false);
    void releaseHold();
    bool isHeldOpen() const;

    // A name not used in this folder: the name itself, else "name-1.ext", "name-2.ext"...
    // With `storedSuffix`, a name is also taken by an object stored under it plus the suffix.
    std::string uniqueNameForName(std::string_view name, std::string_view storedSuffix = {}) const;

    // Deletes the object (and all it holds, never crossing into another file system).
    virtual Status deleteObject();

    // Makes folder `name` here with the source's attributes. A failure to apply some attribute
    // is a warning, not a failure.
    struct NewFolder {
        std::unique_ptr<ConcreteItem> item;
        std::optional<Error> warning;
    };
    virtual Result<NewFolder> createSubdirectory(std::string_view name, const ConcreteItem& source);

    // Puts a copy of (or, with isMove, moves) a file, link or special object here under `name`.
    // `replaced` is the object that stood under the name, now under a temporary name in this
    // folder, for the caller to archive or delete.
    struct Placed {
        std::unique_ptr<ConcreteItem> item;
        std::unique_ptr<ConcreteItem> replaced;
    };
    virtual Result<Placed> createCItem(std::string_view name, ConcreteItem& source, bool isMove);
    // Moves `source` into this archive folder under `name` (plus the encryption suffix where
    // it is, or becomes, encrypted: see encryptActionForArchiving).
    Result<Placed> archiveCItem(std::string_view name, ConcreteItem& source);

    // A plain copy of the regular file `source` (a child of `sourceFolder`) under `name`, a name
    // that was free here at the scan, made through the descriptors that both folders hold open:
    // the file opened is checked against what the scan saw of it, and a name taken meanwhile
    // is refused without touching what took it. Either way `changed` names what changed and
    // nothing is made. For unlocked, readable objects between unencrypted roots only.
    bool canCopyInFresh(const ConcreteItem& source, const ConcreteItem& sourceFolder) const;
    struct FreshCopy {
        std::unique_ptr<ConcreteItem> item;
        QString changed;
    };
    Result<FreshCopy> copyInFresh(std::string_view name, const ConcreteItem& source,
                                  const ConcreteItem& sourceFolder);
    // The same in two steps, for copies made on other threads while this folder and the source's
    // stay held and nothing else touches `source`: the file made through `destination` (a twin
    // of this folder's, see freshCopyDestination), on any thread; then, on the thread that owns
    // the items, the copy taken in as this folder's child.
    struct FreshFile {
        QString changed;
        dev_t device = 0; // where the copy was made
    };
    Result<FreshFile> makeFreshFile(std::string_view name, const ConcreteItem& source,
                                    const ConcreteItem& sourceFolder,
                                    copier::CopyDestination& destination) const;
    Result<FreshCopy> takeFreshFile(std::string_view name, Result<FreshFile> made);
    copier::CopyDestination freshCopyDestination() { return heldDestination().twin(); }

    // Moves `object` into this folder (an archive folder) under a free variant of
    // `originalName`: a folder merges into a folder of that name (unless one is a package).
    // Across file systems the object is copied and then deleted.
    Status mergeInCItem(ConcreteItem& object, std::string_view originalName);

    virtual bool encrypted() const;
    // Whether a file's stored name here may carry the encryption suffix: the root is encrypted,
    // or was until lately (see ConcreteRoot::formerlyEncrypted).
    bool namesCarrySuffix() const;
    // A file stored in the form its root no longer uses, copied there before the root's
    // encryption was switched: plain under its plain name in an encrypted root, or encrypted
    // under its name plus the suffix in a formerly encrypted one. The run replaces it with its
    // copy in the root's form.
    bool isInFormerForm() const;
    // Whether the object's content is encrypted: in an encrypted root, unless stored plain; in
    // a plain one, when stored in its former, encrypted form.
    bool contentEncrypted() const;
    // What a copy of `source` into this folder does to the content: the folder's root decides
    // the form, the source's stored form what has to change.
    EncryptAction encryptActionForCopyFrom(const ConcreteItem& source) const;
    // The same for an object archived into this folder: encrypted when it is, when it comes
    // from an encrypted root or when the archive is encrypted; never decrypted.
    EncryptAction encryptActionForArchiving(const ConcreteItem& source) const;

    // An object made here and its path are one block of item memory, freed whole; objects of
    // the subclasses come from the ordinary heap.
    static void operator delete(ConcreteItem* item, std::destroying_delete_t);

protected:
    // Test doubles and the list root's placeholder: no object, no root.
    ConcreteItem();
    // The object at `relative` taken as found, without looking at it (never read, so of no
    // known identity): for stand-ins.
    static std::unique_ptr<ConcreteItem> assumedAt(ConcreteRoot& root, std::string_view relative);

private:
    friend class ConcreteItemAccess;
    struct Working;
    // createCItem's work once the stored name and the change of form are known.
    Result<Placed> placeCItem(std::string name, std::string_view listedName, ConcreteItem& source,
                              bool isMove, EncryptAction action);
    // The folder the object is looked at in (never followed through a link): `fd`, which is
    // `opened` when it had to be opened for this.
    struct LookedInFolder {
        UniqueFd opened;
        int fd = -1;
    };
    Result<LookedInFolder> lookedInFolder() const;
    // Makes the object and its trailing path in one allocation. `path` is relative to the
    // root, or absolute for an object reached through a link.
    static std::unique_ptr<ConcreteItem> create(ConcreteRoot& root, std::string_view path,
                                                bool resolved);
    // The same for the child `name` of the folder at `folder` below the root.
    static std::unique_ptr<ConcreteItem> createChild(ConcreteRoot& root, std::string_view folder,
                                                     std::string_view name);
    ConcreteItem(ConcreteRoot& root, std::string_view path, bool resolved) noexcept;
    std::string_view storedPath() const {
        return {reinterpret_cast<const char*>(this + 1), pathLength_};
    }
    Working& working() const;
    // A child's paths below the root and in full, and its name terminated within the first.
    struct ChildPaths {
        const std::string& relative;
        const std::string& absolute;
        const char* name;
    };
    ChildPaths childPaths(std::string_view name) const;
    // Frees the side block once it holds nothing.
    void dropWorkingIfIdle() const;
    fs::ItemAttributes* snapshotOrNull() const;
    // The descriptor of the folder while held open, else -1.
    int heldFd() const;
    // The held folder as the copier's destination, made on first use and kept while the
    // folder is held.
    copier::CopyDestination& heldDestination();
    // The first snapshot fixes which object this is and what the scan saw of it.
    void noteIdentity(const fs::ItemAttributes& first) const;
    void noteIdentity(const struct stat& first) const;
    void noteSeen(dev_t device, ino_t inode, const SeenState& seen) const;

    // A preview keeps a million of these: the path follows the object in its allocation, what
    // the scan saw is packed, and what is held only while the object is worked on (the snapshot,
    // dropped after each item's scan; a folder's listing, held descriptor and copy destination)
    // lives in one side block.
    mutable std::unique_ptr<Working> working_;
    ConcreteRoot* root_ = nullptr;
    mutable ino_t inode_ = 0;
    mutable uint64_t seenSize_ = 0;
    mutable int64_t seenModifiedSeconds_ = 0;
    mutable int64_t seenChangedSeconds_ = 0;
    // The kernel's device numbers fit in 32 bits; one that doesn't is kept as kUnfitDevice,
    // which then never matches it, so the object is only ever taken as changed.
    static constexpr uint32_t kUnfitDevice = UINT32_MAX;
    mutable uint32_t device_ = 0;
    // Nanoseconds are below 2^30.
    mutable uint32_t seenModifiedNanoseconds_ : 30 = 0;
    uint32_t resolved_ : 1 = 0;
    // Made by create(), in item memory.
    uint32_t inItemMemory_ : 1 = 0;
    mutable uint32_t seenChangedNanoseconds_ : 30 = 0;
    // See isInFormerForm.
    uint32_t inFormerForm_ : 1 = 0;
    static constexpr int kPathLengthBits = 28;
    uint32_t pathLength_ : kPathLengthBits = 0;
    // The file-type bits (S_IFMT, the four from kTypeShift): a freed inode number can come back
    // as another kind.
    static constexpr int kTypeShift = 12;
    mutable uint32_t typeBits_ : 4 = 0;
    mode_t type() const { return mode_t(typeBits_) << kTypeShift; }
};

} // namespace vorn::engine
