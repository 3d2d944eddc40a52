#include "engine/items/ConcreteItem.h"

#include "core/model/Root.h"
#include "core/util/NameBytes.h"
#include "core/util/PathResolution.h"
#include "engine/copier/CopyDestination.h"
#include "engine/items/ConcreteItemAccess.h"
#include "engine/items/FolderNames.h"
#include "engine/items/ItemMemory.h"
#include "engine/items/NameSorting.h"
#include "engine/roots/ConcreteRoot.h"
#include "engine/roots/Descriptors.h"

#include <QCollator>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>

namespace vorn::engine {

namespace {
const QString kMakeLoc = QStringLiteral("89159A8E-0875-44AC-9C78-BAA67CCF5292");
const QString kEnclosingLoc = QStringLiteral("B54AECC0-3ECB-4126-984D-112DB3DDF01A");
const QString kVanishedLoc = QStringLiteral("F2998B50-4DBC-4367-B1AB-334597529F65");
const QString kResolveLoc = QStringLiteral("7871102F-1742-4290-A667-29FAD1F77F02");
const QString kEmptyNameLoc = QStringLiteral("67785B31-750C-4C78-A737-5448460C6B09");
const QString kLookupLoc = QStringLiteral("E58D7A41-72E0-4DE1-9D99-056B13C73508");
const QString kReplacedLoc = QStringLiteral("B0FC90AC-A813-4190-BE7D-A2BED5C55D8B");
const QString kReadOnlyLoc = QStringLiteral("A5DC1CB2-EA91-4358-96AD-1FB06079D6A8");
const QString kListLoc = QStringLiteral("9CD2B9D9-FEB6-4B51-981D-878A478AFB65");

constexpr int kItemVanishedCode = 7;     // the system's own "Item vanished"
constexpr int kCantResolveAliasCode = 4; // the system's own "Can't resolve alias"
constexpr int kBadNameStatus = -1411;

QString display(std::string_view bytes) {
    return nameBytesToText(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

Error withPath(Error error, std::string_view path) {
    return error.with(QStringLiteral("path"), display(path));
}

bool endsWith(std::string_view name, std::string_view suffix) {
    return name.size() > suffix.size() && name.ends_with(suffix);
}

Result<fs::ItemAttributes> captureAt(const fs::AttributeSwitches& switches, int folderFd,
                                     const std::string& name, const std::string& absolute) {
    fs::ItemAttributes attributes;
    if (Status captured = attributes.captureAt(folderFd, name.c_str(), absolute.c_str(), switches);
        !captured)
        return captured.error();
    return attributes;
}
} // namespace

// What an object holds only while it is worked on: its snapshot, and for a folder the names
// while they are cached, the descriptor while the scan holds it open and the copier's
// destination made on it.
struct ConcreteItem::Working {
    // The snapshot, while hasAttributes; kept with its buffers when dropped, for the next.
    std::unique_ptr<fs::ItemAttributes> attributes;
    bool hasAttributes = false;
    std::unique_ptr<std::vector<std::string>> namesCache;
    UniqueFd held;
    // The held folder as the copier's destination, once a copy is made in it.
    std::unique_ptr<copier::CopyDestination> destination;

    bool idle() const { return !hasAttributes && !namesCache && !held.isValid() && !destination; }
    fs::ItemAttributes& snapshot() {
        if (!attributes) attributes = std::make_unique<fs::ItemAttributes>();
        return *attributes;
    }

    // A scan drops each object's snapshot once its item is decided: side blocks given back are
    // kept by the thread, a few of them, and taken again before new ones are made, so that a
    // snapshot is captured into buffers (its path's above all) that have grown already.
    static std::unique_ptr<Working> take();
    // Keeps the block for the next take when nothing but its snapshot is in use.
    static void giveBack(std::unique_ptr<Working> block);

private:
    static constexpr int kKept = 16;
    // Trivially destructible, so that it stays usable while the thread's other objects go.
    struct Kept {
        Working* blocks[kKept];
        int count;
        bool threadEnds;
    };
    static thread_local Kept kept_;
    // Frees what is kept when the thread ends.
    struct Release {
        ~Release();
    };
    static thread_local Release release_;
};

thread_local ConcreteItem::Working::Kept ConcreteItem::Working::kept_{};
thread_local ConcreteItem::Working::Release ConcreteItem::Working::release_;

ConcreteItem::Working::Release::~Release() {
    kept_.threadEnds = true;
    while (kept_.count > 0)
        delete kept_.blocks[--kept_.count];
}

std::unique_ptr<ConcreteItem::Working> ConcreteItem::Working::take() {
    if (kept_.count == 0) return std::make_unique<Working>();
    return std::unique_ptr<Working>(kept_.blocks[--kept_.count]);
}

void ConcreteItem::Working::giveBack(std::unique_ptr<Working> block) {
    if (!block || block->namesCache || block->held.isValid() || block->destination ||
        kept_.threadEnds || kept_.count == kKept)
        return;
    (void)&release_; // made on this thread's first keep, to free what it keeps
    block->hasAttributes = false;
    kept_.blocks[kept_.count++] = block.release();
}

// The trailing path starts right after the object.
static_assert(alignof(ConcreteItem) >= alignof(char));
static_assert(alignof(ConcreteItem) <= itemMemory::kAlignment);
// What the scan saw packs into nine words on a 64-bit system.
static_assert(sizeof(void*) != 8 || sizeof(ConcreteItem) == 72);

std::unique_ptr<ConcreteItem> ConcreteItem::create(ConcreteRoot& root, std::string_view path,
                                                   bool resolved) {
    VORN_ASSERT(path.size() < (std::size_t(1) << kPathLengthBits),
                "an object's path is shorter than 256 MiB");
    void* block = itemMemory::take(sizeof(ConcreteItem) + path.size());
    std::unique_ptr<ConcreteItem> item(new (block) ConcreteItem(root, path, resolved));
    item->inItemMemory_ = true;
    return item;
}

std::unique_ptr<ConcreteItem> ConcreteItem::createChild(ConcreteRoot& root, std::string_view folder,
                                                        std::string_view name) {
    const std::size_t length = folder.empty() ? name.size() : folder.size() + 1 + name.size();
    VORN_ASSERT(length < (std::size_t(1) << kPathLengthBits),
                "an object's path is shorter than 256 MiB");
    void* block = itemMemory::take(sizeof(ConcreteItem) + length);
    std::unique_ptr<ConcreteItem> item(new (block) ConcreteItem(root, {}, false));
    char* path = reinterpret_cast<char*>(item.get() + 1);
    if (!folder.empty()) {
        std::memcpy(path, folder.data(), folder.size());
        path[folder.size()] = '/';
        path += folder.size() + 1;
    }
    std::memcpy(path, name.data(), name.size());
    item->pathLength_ = uint32_t(length);
    item->inItemMemory_ = true;
    return item;
}

void ConcreteItem::operator delete(ConcreteItem* item, std::destroying_delete_t) {
    const bool inItemMemory = item->inItemMemory_;
    const std::size_t size = sizeof(ConcreteItem) + item->pathLength_;
    item->~ConcreteItem();
    if (inItemMemory)
        itemMemory::free(item, size);
    else
        ::operator delete(item);
}

ConcreteItem::ConcreteItem(ConcreteRoot& root, std::string_view path, bool resolved) noexcept
    : root_(&root), resolved_(resolved), pathLength_(uint32_t(path.size())) {
    if (!path.empty()) std::memcpy(reinterpret_cast<char*>(this + 1), path.data(), path.size());
}

std::unique_ptr<ConcreteItem> ConcreteItem::assumedAt(ConcreteRoot& root,
                                                      std::string_view relative) {
    return create(root, relative, false);
}

ConcreteItem::ConcreteItem() = default;
ConcreteItem::~ConcreteItem() {
    Working::giveBack(std::move(working_));
}

Result<std::unique_ptr<ConcreteItem>> ConcreteItem::make(ConcreteRoot& root, std::string relative) {
    if (!root.isOpen())
        return Error::posix(EBADF, kMakeLoc, QStringLiteral("The root is not open"));
    std::unique_ptr<ConcreteItem> item = create(root, relative, false);
    Result<const fs::ItemAttributes*> attributes = item->attributesWithError();
    if (!attributes) return attributes.error();
    return item;
}

QString ConcreteItem::path() const {
    return display(nativePath());
}

std::string ConcreteItem::nativePath() const {
    if (resolved_ || !root_) return std::string(storedPath());
    return root_->absolutePath(storedPath());
}

std::string_view ConcreteItem::name() const {
    return lastComponent(storedPath());
}

ConcreteItem::SeenState ConcreteItem::seenState() const {
    return {type(),
            seenSize_,
            {seenModifiedSeconds_, seenModifiedNanoseconds_},
            {seenChangedSeconds_, seenChangedNanoseconds_}};
}

model::Root* ConcreteItem::owningRoot() const {
    return root_ ? root_->modelRoot : nullptr;
}

Result<std::unique_ptr<ConcreteItem>> ConcreteItem::enclosingItem() const {
    if (!root_ || resolved_ || pathLength_ == 0)
        return Error::posix(ENOENT, kEnclosingLoc, QStringLiteral("No enclosing folder"));
    Result<std::unique_ptr<ConcreteItem>> parent =
        make(*root_, std::string(parentOfRelative(storedPath())));
    if (!parent) return withPath(Error::posix(parent.error().code(), kEnclosingLoc), nativePath());
    return parent;
}

Result<ConcreteItem::LookedInFolder> ConcreteItem::lookedInFolder() const {
    // An object at the top of the root, or the root itself, is looked at in the root's own
    // folder, which the root holds open.
    const std::string_view parent = parentOfRelative(storedPath());
    if (parent.empty() || parent == ".") return LookedInFolder{UniqueFd(), root_->descriptor()};
    Result<UniqueFd> opened = openBeneath(root_->descriptor(), parent, O_PATH | O_DIRECTORY);
    if (!opened) return opened.error();
    const int fd = opened->get();
    return LookedInFolder{std::move(*opened), fd};
}

bool ConcreteItem::hasChangedSinceScan() const {
    if (!root_) return false;
    struct stat st;
    if (resolved_) {
        if (lstat(std::string(storedPath()).c_str(), &st) != 0) return true;
    } else {
        if (!root_->isOpen()) return true;
        Result<LookedInFolder> parent = lookedInFolder();
        if (!parent) return true;
        const std::string leaf(pathLength_ == 0 ? std::string_view(".") : name());
        if (fstatat(parent->fd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return true;
    }
    return st.st_dev != device_ || st.st_ino != inode_ || (st.st_mode & S_IFMT) != type();
}

const fs::ItemAttributes* ConcreteItem::attributes() const {
    // Asked for every copy of every item while its snapshot is kept.
    if (const fs::ItemAttributes* kept = snapshotOrNull()) return kept;
    Result<const fs::ItemAttributes*> attributes = attributesWithError();
    return attributes ? *attributes : nullptr;
}

Result<const fs::ItemAttributes*> ConcreteItem::attributesWithError() const {
    if (fs::ItemAttributes* kept = snapshotOrNull()) return kept;
    if (!root_) return Error::posix(ENOENT, kMakeLoc);
    Result<fs::ItemAttributes> captured = Error();
    const std::string absolute = nativePath();
    if (resolved_) {
        captured = captureAt(root_->switches, AT_FDCWD, absolute, absolute);
    } else {
        if (!root_->isOpen()) return Error::posix(EBADF, kMakeLoc);
        Result<LookedInFolder> parent = lookedInFolder();
        if (!parent) return withPath(Error::posix(parent.error().code(), kMakeLoc), absolute);
        captured = captureAt(root_->switches, parent->fd,
                             std::string(pathLength_ == 0 ? "." : name()), absolute);
    }
    if (!captured) return captured.error();
    // The first snapshot fixes the object's identity; a later one must find the same object.
    if (device_ == 0 && inode_ == 0) {
        noteIdentity(*captured);
    } else if (captured->device() != device_ || captured->inode() != inode_ ||
               (captured->mode() & S_IFMT) != type()) {
        return withPath(Error::posix(ESTALE, kReplacedLoc), absolute);
    }
    Working& work = working();
    work.snapshot() = std::move(*captured);
    work.hasAttributes = true;
    return work.attributes.get();
}

void ConcreteItem::noteIdentity(const fs::ItemAttributes& first) const {
    const auto& info = first.catalogInfo();
    noteSeen(
        first.device(), first.inode(),
        {first.mode() & S_IFMT, info.dataLogicalSize, info.contentModDate, info.attributeModDate});
}

void ConcreteItem::noteIdentity(const struct stat& first) const {
    noteSeen(first.st_dev, first.st_ino,
             {first.st_mode & S_IFMT, uint64_t(first.st_size),
              fs::FileTime::fromTimespec(first.st_mtim),
              fs::FileTime::fromTimespec(first.st_ctim)});
}

void ConcreteItem::noteSeen(dev_t device, ino_t inode, const SeenState& seen) const {
    device_ = device < kUnfitDevice ? uint32_t(device) : kUnfitDevice;
    inode_ = inode;
    typeBits_ = (seen.type & S_IFMT) >> kTypeShift;
    seenSize_ = seen.size;
    seenModifiedSeconds_ = seen.modified.seconds;
    seenModifiedNanoseconds_ = seen.modified.nanoseconds;
    seenChangedSeconds_ = seen.statusChanged.seconds;
    seenChangedNanoseconds_ = seen.statusChanged.nanoseconds;
}

bool ConcreteItem::isAsScanned(const struct stat& now, bool content) const {
    if (device_ == 0 && inode_ == 0) return false;
    if (now.st_dev != device_ || now.st_ino != inode_ || (now.st_mode & S_IFMT) != type())
        return false;
    if (!content) return true;
    const SeenState seen = seenState();
    if (S_ISREG(now.st_mode) && uint64_t(now.st_size) != seen.size) return false;
    return fs::FileTime::fromTimespec(now.st_mtim) == seen.modified &&
           fs::FileTime::fromTimespec(now.st_ctim) == seen.statusChanged;
}

void ConcreteItem::refreshAttributes() {
    if (!working_) return;
    working_->hasAttributes = false;
    dropWorkingIfIdle();
}

ConcreteItem::Working& ConcreteItem::working() const {
    if (!working_) working_ = Working::take();
    return *working_;
}

void ConcreteItem::dropWorkingIfIdle() const {
    if (working_ && working_->idle()) Working::giveBack(std::move(working_));
}

fs::ItemAttributes* ConcreteItem::snapshotOrNull() const {
    return working_ && working_->hasAttributes ? working_->attributes.get() : nullptr;
}

bool ConcreteItem::hasSameAttributesAs(const ConcreteItem& other) const {
    const fs::ItemAttributes* mine = attributes();
    const fs::ItemAttributes* theirs = other.attributes();
    if (!mine || !theirs) return true;
    if (!root_ || !other.root_) return mine->sameAttributesAs(*theirs);
    // Only what both file systems hold tells the copies apart.
    return mine->sameAttributesAs(*theirs, root_->switches,
                                  root_->capabilities.sharedWith(other.root_->capabilities));
}

Status ConcreteItem::copyAttributesFrom(const ConcreteItem& other) {
    const fs::ItemAttributes* theirs = other.attributes();
    if (!theirs) return Error::posix(ENOENT, kMakeLoc, other.path());
    return applyAttributes(*theirs);
}

Status ConcreteItem::applyAttributes(const fs::ItemAttributes& attributes) {
    if (Status writable = ConcreteItemAccess::requireWritable(*this); !writable) return writable;
    Result<fs::ItemAttributes*> mine = ConcreteItemAccess::snapshot(*this);
    if (!mine) return mine.error();
    UniqueFd parent;
    if (!relativePath().empty()) {
        Result<UniqueFd> opened = ConcreteItemAccess::openParent(*this);
        if (!opened) return opened.error();
        parent = std::move(*opened);
    } else {
        Result<UniqueFd> opened = ConcreteItemAccess::openAsFolder(*this);
        if (!opened) return opened.error();
        parent = std::move(*opened);
    }
    // Written through the folder's descriptor: nothing on the way is followed.
    fs::ItemAttributes& target = **mine;
    const std::string absolute = target.nativePath();
    target.setPath(descriptorPath(parent.get(), relativePath().empty() ? "." : name()));
    const Status copied = &attributes == &target
                              ? target.reapply(root_->switches)
                              : target.copyAttributes(attributes, root_->switches);
    target.setPath(absolute);
    return copied;
}

Result<std::vector<std::string>> ConcreteItem::childrenNames() const {
    if (working_ && working_->namesCache) return *working_->namesCache;
    // A folder held open is listed through its own descriptor.
    int fd = heldFd();
    UniqueFd opened;
    if (fd < 0) {
        Result<UniqueFd> folder = ConcreteItemAccess::openAsFolder(*this);
        if (!folder) {
            // A folder that is there but can't be read says why (permission denied, say):
            // only one that is gone or replaced vanished.
            const Error& why = folder.error();
            if (why.domain() == errorDomain::posix && why.code() != ENOENT &&
                why.code() != ESTALE && why.code() != ENOTDIR)
                return withPath(Error::posix(why.code(), kListLoc), nativePath());
            return withPath(Error::vorn(kItemVanishedCode, kVanishedLoc), nativePath())
                .with(QStringLiteral("underlying"), why.toString());
        }
        opened = std::move(*folder);
        fd = opened.get();
    }
    std::vector<std::string> names;
    if (const int failed = readFolderNames(fd, names); failed != 0)
        return withPath(Error::posix(failed, kListLoc), nativePath());
    if (namesCarrySuffix()) {
        // In a formerly encrypted root only a file that may be an encrypted copy stands for
        // the name without the suffix; any other is listed under its own name.
        const bool anySuffixed = encrypted() || resolved_;
        for (std::string& name : names)
            if (endsWith(name, kEncryptedSuffix) &&
                (anySuffixed || root_->formerCopies.mayBe(joinRelative(relativePath(), name))))
                name.resize(name.size() - kEncryptedSuffix.size());
        sortUniqueNamesByBytes(names);
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        sortNamesByCollator(names, collator);
    }
    return names;
}

void ConcreteItem::buildChildrenNameCache() {
    if (working_) working_->namesCache.reset();
    Result<std::vector<std::string>> names = childrenNames();
    working().namesCache = std::make_unique<std::vector<std::string>>(
        names ? std::move(names).value() : std::vector<std::string>());
}

void ConcreteItem::releaseChildrenNameCache() {
    if (!working_) return;
    working_->namesCache.reset();
    dropWorkingIfIdle();
}

Result<std::unique_ptr<ConcreteItem>> ConcreteItem::concreteChildNamed(std::string_view name,
                                                                       bool resolvingLinks) const {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos)
        return withPath(Error(errorDomain::osStatus, kBadNameStatus, kEmptyNameLoc), nativePath());
    if (!root_) return std::unique_ptr<ConcreteItem>();
    std::string wanted(name);

    const bool viaLink = resolved_;
    // A folder held open is looked in through its own descriptor.
    UniqueFd opened;
    if (!viaLink && heldFd() < 0) {
        Result<UniqueFd> folder = ConcreteItemAccess::openAsFolder(*this);
        if (!folder) return withPath(Error::posix(folder.error().code(), kLookupLoc), nativePath());
        opened = std::move(*folder);
    }
    const int folder = heldFd() >= 0 ? heldFd() : opened.get();
    // The snapshot's own statx tells a missing child: no lookup before it.
    if (!viaLink && !resolvingLinks && !namesCarrySuffix()) {
        Result<std::unique_ptr<ConcreteItem>> child =
            ConcreteItemAccess::child(*this, folder, wanted);
        if (!child && child.error().domain() == errorDomain::posix &&
            child.error().code() == ENOENT)
            return std::unique_ptr<ConcreteItem>();
        return child;
    }
    // Only an object reached through a link is looked at by path: its path is absolute.
    auto look = [&](const std::string& n, struct stat& st) {
        return viaLink ? lstat(joinRelative(storedPath(), n).c_str(), &st)
                       : fstatat(folder, n.c_str(), &st, AT_SYMLINK_NOFOLLOW);
    };
    struct stat st;
    // In an encrypted root a file is stored under its name plus the suffix; folders are not.
    // A file stored in the root's former form (see isInFormerForm) is the item's object until
    // the run replaces it: under its plain name in an encrypted root, under its name plus the
    // suffix in a formerly encrypted one. The root's own form wins where both are there.
    bool inFormerForm = false;
    if (namesCarrySuffix() && name != kPlainInEncryptedRoot) {
        const bool plainHere = look(wanted, st) == 0;
        if (!plainHere || (encrypted() && !S_ISDIR(st.st_mode))) {
            std::string suffixed = wanted + std::string(kEncryptedSuffix);
            struct stat suffixedStat;
            const int suffixedErrno = look(suffixed, suffixedStat) == 0 ? 0 : errno;
            // Only a file takes the suffix in a plain root.
            const bool suffixedHere =
                suffixedErrno == 0 && (encrypted() || !S_ISDIR(suffixedStat.st_mode));
            // In a formerly encrypted root only a file that may still be an encrypted copy is
            // one; another named so is the user's own, not this item's.
            if (suffixedHere && !encrypted() && !viaLink &&
                !root_->formerCopies.mayBe(joinRelative(storedPath(), suffixed)))
                return std::unique_ptr<ConcreteItem>();
            // A name too long to take the suffix has no encrypted copy here.
            if (suffixedHere || !plainHere) {
                if (!suffixedHere && suffixedErrno != 0 && suffixedErrno != ENOENT &&
                    suffixedErrno != ENAMETOOLONG)
                    return withPath(Error::posix(suffixedErrno, kLookupLoc),
                                    joinRelative(nativePath(), suffixed));
                if (!suffixedHere) return std::unique_ptr<ConcreteItem>();
                wanted = std::move(suffixed);
                inFormerForm = !encrypted();
            } else if (encrypted() && endsWith(wanted, kEncryptedSuffix)) {
                // A file stored under a name with the suffix is the encrypted copy of the name
                // without it (so the folder lists it), never this item's plain copy.
                return std::unique_ptr<ConcreteItem>();
            } else {
                inFormerForm = true;
            }
        }
        if (inFormerForm && !encrypted() && !viaLink)
            root_->formerCopies.noteFound(joinRelative(storedPath(), wanted));
    }
    if (look(wanted, st) != 0) {
        if (errno == ENOENT) return std::unique_ptr<ConcreteItem>();
        return withPath(Error::posix(errno, kLookupLoc), joinRelative(nativePath(), wanted));
    }

    if (resolvingLinks && S_ISLNK(st.st_mode)) {
        // Followed for reading only; nothing is ever written through it.
        const QString childPath = display(joinRelative(nativePath(), wanted));
        bool wasResolved = false;
        const QString target = resolvePathAliasesAndLinks(childPath, &wasResolved);
        struct stat targetStat;
        const QByteArray native = textToNameBytes(target);
        if (target.isEmpty() || lstat(native.constData(), &targetStat) != 0)
            return withPath(Error::vorn(kCantResolveAliasCode, kResolveLoc), native.toStdString());
        std::unique_ptr<ConcreteItem> item =
            create(*root_, std::string_view(native.constData(), std::size_t(native.size())), true);
        Result<const fs::ItemAttributes*> attributes = item->attributesWithError();
        if (!attributes) return attributes.error();
        return item;
    }

    if (viaLink) {
        std::unique_ptr<ConcreteItem> item =
            create(*root_, joinRelative(storedPath(), wanted), true);
        Result<const fs::ItemAttributes*> attributes = item->attributesWithError();
        if (!attributes) return attributes.error();
        return item;
    }
    Result<std::unique_ptr<ConcreteItem>> child = ConcreteItemAccess::child(*this, folder, wanted);
    if (child && *child && inFormerForm) (*child)->inFormerForm_ = 1;
    return child;
}

bool ConcreteItem::probeChild(const std::string& name, fs::ItemAttributes::Probed& probed) const {
    if (!root_ || resolved_ || namesCarrySuffix() || heldFd() < 0 || name.empty() || name == "." ||
        name == ".." || name.find('/') != std::string::npos)
        return false;
    (void)fs::ItemAttributes::probeAt(heldFd(), name.c_str(), probed);
    return true;
}

Status ConcreteItem::captureChild(std::string_view name, const fs::ItemAttributes::Probed& probed,
                                  fs::ItemAttributes& into) const {
    const ChildPaths paths = childPaths(name);
    return into.captureProbed(probed, heldFd(), paths.name, paths.absolute.c_str(),
                              root_->switches);
}

std::unique_ptr<ConcreteItem>
ConcreteItem::childFromCapture(std::string_view name,
                               std::unique_ptr<fs::ItemAttributes>& captured) const {
    // The path is joined from this folder's and the name, which this thread holds, rather than
    // cut from the snapshot's, which the thread that looked wrote.
    std::unique_ptr<ConcreteItem> item = createChild(*root_, relativePath(), name);
    Working& work = item->working();
    std::swap(work.attributes, captured);
    work.hasAttributes = true;
    item->noteIdentity(*work.attributes);
    return item;
}

ConcreteItem::ChildPaths ConcreteItem::childPaths(std::string_view name) const {
    // Joined in memory each thread keeps.
    thread_local std::string relative;
    thread_local std::string absolute;
    joinRelative(relativePath(), name, relative);
    root_->absolutePath(relative, absolute);
    // The name ends the relative path, and so is terminated there.
    return {relative, absolute, relative.c_str() + (relative.size() - name.size())};
}

Status ConcreteItem::holdOpen(bool apart) {
    if (isHeldOpen()) return {};
    Result<UniqueFd> folder = ConcreteItemAccess::openAsFolder(*this);
    if (!folder) return folder.error();
    // Where no descriptor that high may be had, the folder stays held where it was opened.
    constexpr int kApartFrom = 256;
    if (apart)
        if (const int high = fcntl(folder->get(), F_DUPFD_CLOEXEC, kApartFrom); high >= 0)
            folder->reset(high);
    working().held = std::move(*folder);
    return {};
}

void ConcreteItem::releaseHold() {
    if (!working_) return;
    working_->destination.reset();
    working_->held.reset();
    dropWorkingIfIdle();
}

bool ConcreteItem::isHeldOpen() const {
    return heldFd() >= 0;
}

int ConcreteItem::heldFd() const {
    return working_ && working_->held.isValid() ? working_->held.get() : -1;
}

copier::CopyDestination& ConcreteItem::heldDestination() {
    Working& work = working();
    if (!work.destination)
        work.destination = std::make_unique<copier::CopyDestination>(
            copier::CopyDestination::borrowing(work.held.get(), nativePath()));
    return *work.destination;
}

std::string ConcreteItem::uniqueNameForName(std::string_view name,
                                            std::string_view storedSuffix) const {
    Result<std::vector<std::string>> listed = childrenNames();
    const std::vector<std::string> names =
        listed ? std::move(listed).value() : std::vector<std::string>();
    auto taken = [&](const std::string& candidate) {
        if (std::find(names.begin(), names.end(), candidate) != names.end()) return true;
        return !storedSuffix.empty() &&
               std::find(names.begin(), names.end(), candidate + std::string(storedSuffix)) !=
                   names.end();
    };
    std::string candidate(name);
    if (!taken(candidate)) return candidate;
    // A leading dot starts a hidden name, not an extension.
    const size_t dot = name.rfind('.');
    const bool hasExtension = dot != std::string_view::npos && dot > 0 && dot + 1 < name.size();
    const std::string_view base = hasExtension ? name.substr(0, dot) : name;
    const std::string_view extension = hasExtension ? name.substr(dot + 1) : std::string_view();
    for (unsigned counter = 1;; ++counter) {
        candidate.assign(base);
        candidate += '-';
        candidate += std::to_string(counter);
        if (!extension.empty()) {
            candidate += '.';
            candidate += extension;
        }
        if (!taken(candidate)) return candidate;
    }
}

bool ConcreteItem::encrypted() const {
    return root_ && root_->encrypted;
}

bool ConcreteItem::namesCarrySuffix() const {
    return root_ && root_->namesCarrySuffix();
}

bool ConcreteItem::isInFormerForm() const {
    return inFormerForm_;
}

bool ConcreteItem::contentEncrypted() const {
    return encrypted() != bool(inFormerForm_);
}

EncryptAction ConcreteItem::encryptActionForCopyFrom(const ConcreteItem& source) const {
    const bool to = encrypted();
    const bool from = source.contentEncrypted();
    if (to == from) return EncryptAction::None;
    return to ? EncryptAction::Encrypt : EncryptAction::Decrypt;
}

EncryptAction ConcreteItem::encryptActionForArchiving(const ConcreteItem& source) const {
    // What comes from an encrypted root stays encrypted, whatever the archive's own setting:
    // archiving never decrypts.
    if (source.contentEncrypted()) return EncryptAction::None;
    return encrypted() || source.encrypted() ? EncryptAction::Encrypt : EncryptAction::None;
}

// --- descriptor access -------------------------------------------------------------------

Result<UniqueFd> ConcreteItemAccess::openAsFolder(const ConcreteItem& item) {
    if (!item.root_ || !item.root_->isOpen())
        return Error::posix(EBADF, kLookupLoc, QStringLiteral("The root is not open"));
    if (item.resolved_) {
        const std::string absolute = item.nativePath();
        UniqueFd fd(::open(absolute.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd.isValid()) return withPath(Error::fromErrno(kLookupLoc), absolute);
        return fd;
    }
    Result<UniqueFd> folder =
        openBeneath(item.root_->descriptor(), item.storedPath(), O_RDONLY | O_DIRECTORY);
    if (!folder) return folder.error();
    struct stat st;
    if (fstat(folder->get(), &st) != 0)
        return withPath(Error::fromErrno(kLookupLoc), item.nativePath());
    if (item.device_ != 0 && (st.st_dev != item.device_ || st.st_ino != item.inode_))
        return withPath(Error::posix(ESTALE, kReplacedLoc), item.nativePath());
    return folder;
}

Result<UniqueFd> ConcreteItemAccess::openParent(const ConcreteItem& item) {
    if (Status writable = requireWritable(item); !writable) return writable.error();
    return openParentForReading(item);
}

Result<UniqueFd> ConcreteItemAccess::openParentForReading(const ConcreteItem& item) {
    if (item.resolved_) return UniqueFd();
    if (!item.root_ || !item.root_->isOpen())
        return Error::posix(EBADF, kLookupLoc, QStringLiteral("The root is not open"));
    if (item.pathLength_ == 0)
        return withPath(Error::posix(EINVAL, kEnclosingLoc, QStringLiteral("A root has no folder")),
                        item.nativePath());
    Result<UniqueFd> parent = openBeneath(
        item.root_->descriptor(), parentOfRelative(item.storedPath()), O_RDONLY | O_DIRECTORY);
    if (!parent) return parent.error();
    struct stat st;
    const std::string leaf(item.name());
    if (fstatat(parent->get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return withPath(Error::fromErrno(kLookupLoc), item.nativePath());
    if (st.st_dev != item.device_ || st.st_ino != item.inode_ ||
        (st.st_mode & S_IFMT) != item.type())
        return withPath(Error::posix(ESTALE, kReplacedLoc), item.nativePath());
    return parent;
}

Status ConcreteItemAccess::requireWritable(const ConcreteItem& item) {
    if (item.resolved_)
        return withPath(
            Error::posix(EROFS, kReadOnlyLoc, QStringLiteral("Reached through a link: read only")),
            item.nativePath());
    return {};
}

Result<fs::ItemAttributes*> ConcreteItemAccess::snapshot(const ConcreteItem& item) {
    Result<const fs::ItemAttributes*> attributes = item.attributesWithError();
    if (!attributes) return attributes.error();
    return item.snapshotOrNull();
}

Result<std::unique_ptr<ConcreteItem>>
ConcreteItemAccess::child(const ConcreteItem& folder, int folderFd, std::string_view name) {
    thread_local std::string terminated;
    terminated.assign(name);
    fs::ItemAttributes::Probed probed;
    (void)fs::ItemAttributes::probeAt(folderFd, terminated.c_str(), probed);
    return childProbed(folder, folderFd, name, probed);
}

Result<std::unique_ptr<ConcreteItem>>
ConcreteItemAccess::childProbed(const ConcreteItem& folder, int folderFd, std::string_view name,
                                const fs::ItemAttributes::Probed& probed) {
    return childLookedAt(folder, name, folderFd, nullptr, probed);
}

Result<std::unique_ptr<ConcreteItem>>
ConcreteItemAccess::openedChild(const ConcreteItem& folder, int childFd, std::string_view name) {
    fs::ItemAttributes::Probed probed;
    (void)fs::ItemAttributes::probeAt(childFd, ".", probed);
    return childLookedAt(folder, name, childFd, ".", probed);
}

Result<std::unique_ptr<ConcreteItem>>
ConcreteItemAccess::childLookedAt(const ConcreteItem& folder, std::string_view name, int lookFd,
                                  const char* lookName, const fs::ItemAttributes::Probed& probed) {
    // The snapshot is made in the object's own.
    const ConcreteItem::ChildPaths paths = folder.childPaths(name);
    std::unique_ptr<ConcreteItem> item = ConcreteItem::create(*folder.root_, paths.relative, false);
    ConcreteItem::Working& work = item->working();
    if (Status captured =
            work.snapshot().captureProbed(probed, lookFd, lookName ? lookName : paths.name,
                                          paths.absolute.c_str(), folder.root_->switches);
        !captured)
        return captured.error();
    work.hasAttributes = true;
    item->noteIdentity(*work.attributes);
    return item;
}

Result<fs::ItemAttributes> ConcreteItemAccess::folderSnapshot(int fd, const std::string& absolute) {
    return captureAt(fs::AttributeSwitches::current(), fd, ".", absolute);
}

void ConcreteItemAccess::noteNewName(ConcreteItem& folder, std::string_view name) {
    if (folder.working_ && folder.working_->namesCache)
        folder.working_->namesCache->emplace_back(name);
}

std::string ConcreteItemAccess::readPath(const ConcreteItem& item, int parentFd) {
    if (item.resolved_ || parentFd < 0) return item.nativePath();
    return descriptorPath(parentFd, item.pathLength_ == 0 ? "." : item.name());
}

} // namespace vorn::engine
