#include "engine/items/ConcreteItem.h"

#include "core/model/Root.h"
#include "core/util/NameBytes.h"
#include "core/util/PathResolution.h"
#include "engine/copier/CopyDestination.h"
#include "engine/items/ConcreteItemAccess.h"
#include "engine/items/NameSorting.h"
#include "engine/roots/ConcreteRoot.h"
#include "engine/roots/Descriptors.h"

#include <QCollator>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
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

ConcreteItem::ConcreteItem(ConcreteRoot& root, std::string relative, std::string absolute,
                           bool resolved)
    : root_(&root), relative_(std::move(relative)), absolute_(std::move(absolute)),
      resolved_(resolved) {}

ConcreteItem::~ConcreteItem() = default;

Result<std::unique_ptr<ConcreteItem>> ConcreteItem::make(ConcreteRoot& root, std::string relative) {
    if (!root.isOpen())
        return Error::posix(EBADF, kMakeLoc, QStringLiteral("The root is not open"));
    const std::string absolute = root.absolutePath(relative);
    std::unique_ptr<ConcreteItem> item(
        new ConcreteItem(root, std::move(relative), absolute, false));
    Result<const fs::ItemAttributes*> attributes = item->attributesWithError();
    if (!attributes) return attributes.error();
    return item;
}

QString ConcreteItem::path() const {
    return display(absolute_);
}

std::string_view ConcreteItem::name() const {
    return lastComponent(resolved_ ? std::string_view(absolute_) : std::string_view(relative_));
}

model::Root* ConcreteItem::owningRoot() const {
    return root_ ? root_->modelRoot : nullptr;
}

Result<std::unique_ptr<ConcreteItem>> ConcreteItem::enclosingItem() const {
    if (!root_ || resolved_ || relative_.empty())
        return Error::posix(ENOENT, kEnclosingLoc, QStringLiteral("No enclosing folder"));
    Result<std::unique_ptr<ConcreteItem>> parent =
        make(*root_, std::string(parentOfRelative(relative_)));
    if (!parent) return withPath(Error::posix(parent.error().code(), kEnclosingLoc), absolute_);
    return parent;
}

bool ConcreteItem::hasChangedSinceScan() const {
    if (!root_) return false;
    struct stat st;
    if (resolved_) {
        if (lstat(absolute_.c_str(), &st) != 0) return true;
    } else {
        if (!root_->isOpen()) return true;
        Result<UniqueFd> parent =
            openBeneath(root_->descriptor(), parentOfRelative(relative_), O_PATH | O_DIRECTORY);
        if (!parent) return true;
        const std::string leaf(relative_.empty() ? std::string_view(".") : name());
        if (fstatat(parent->get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return true;
    }
    return st.st_dev != device_ || st.st_ino != inode_ || (st.st_mode & S_IFMT) != type_;
}

const fs::ItemAttributes* ConcreteItem::attributes() const {
    Result<const fs::ItemAttributes*> attributes = attributesWithError();
    return attributes ? *attributes : nullptr;
}

Result<const fs::ItemAttributes*> ConcreteItem::attributesWithError() const {
    if (attrs_) return attrs_.get();
    if (!root_) return Error::posix(ENOENT, kMakeLoc);
    Result<fs::ItemAttributes> captured = Error();
    if (resolved_) {
        captured = captureAt(root_->switches, AT_FDCWD, absolute_, absolute_);
    } else {
        if (!root_->isOpen()) return Error::posix(EBADF, kMakeLoc);
        Result<UniqueFd> parent =
            openBeneath(root_->descriptor(), parentOfRelative(relative_), O_PATH | O_DIRECTORY);
        if (!parent) return withPath(Error::posix(parent.error().code(), kMakeLoc), absolute_);
        captured = captureAt(root_->switches, parent->get(),
                             std::string(relative_.empty() ? "." : name()), absolute_);
    }
    if (!captured) return captured.error();
    // The first snapshot fixes the object's identity; a later one must find the same object.
    if (device_ == 0 && inode_ == 0) {
        noteIdentity(*captured);
    } else if (captured->device() != device_ || captured->inode() != inode_ ||
               (captured->mode() & S_IFMT) != type_) {
        return withPath(Error::posix(ESTALE, kReplacedLoc), absolute_);
    }
    attrs_ = std::make_unique<fs::ItemAttributes>(std::move(*captured));
    return attrs_.get();
}

void ConcreteItem::noteIdentity(const fs::ItemAttributes& first) const {
    device_ = first.device();
    inode_ = first.inode();
    type_ = first.mode() & S_IFMT;
    seen_ = {type_, first.catalogInfo().dataLogicalSize, first.catalogInfo().contentModDate,
             first.catalogInfo().attributeModDate};
}

void ConcreteItem::noteIdentity(const struct stat& first) const {
    device_ = first.st_dev;
    inode_ = first.st_ino;
    type_ = first.st_mode & S_IFMT;
    seen_ = {type_, uint64_t(first.st_size), fs::FileTime::fromTimespec(first.st_mtim),
             fs::FileTime::fromTimespec(first.st_ctim)};
}

bool ConcreteItem::isAsScanned(const struct stat& now, bool content) const {
    if (device_ == 0 && inode_ == 0) return false;
    if (now.st_dev != device_ || now.st_ino != inode_ || (now.st_mode & S_IFMT) != seen_.type)
        return false;
    if (!content) return true;
    if (S_ISREG(now.st_mode) && uint64_t(now.st_size) != seen_.size) return false;
    return fs::FileTime::fromTimespec(now.st_mtim) == seen_.modified &&
           fs::FileTime::fromTimespec(now.st_ctim) == seen_.statusChanged;
}

void ConcreteItem::refreshAttributes() {
    attrs_.reset();
}

bool ConcreteItem::hasSameAttributesAs(const ConcreteItem& other) const {
    const fs::ItemAttributes* mine = attributes();
    const fs::ItemAttributes* theirs = other.attributes();
    if (!mine || !theirs) return true;
    return mine->sameAttributesAs(*theirs);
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
    if (!relative_.empty()) {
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
    target.setPath(descriptorPath(parent.get(), relative_.empty() ? "." : name()));
    const Status copied =
        &attributes == &target ? target.reapply() : target.copyAttributes(attributes);
    target.setPath(absolute);
    return copied;
}

Result<std::vector<std::string>> ConcreteItem::childrenNames() const {
    if (childrenNameCache_) return *childrenNameCache_;
    Result<UniqueFd> folder = ConcreteItemAccess::openAsFolderForReading(*this);
    if (!folder)
        return withPath(Error::vorn(kItemVanishedCode, kVanishedLoc), absolute_)
            .with(QStringLiteral("underlying"), folder.error().toString());
    DIR* listing = fdopendir(folder->get());
    if (!listing) return withPath(Error::vorn(kItemVanishedCode, kVanishedLoc), absolute_);
    folder->release();
    std::vector<std::string> names;
    const bool isEncrypted = encrypted();
    while (dirent* entry = readdir(listing)) {
        std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        if (isEncrypted && endsWith(name, kEncryptedSuffix))
            name.remove_suffix(kEncryptedSuffix.size());
        names.emplace_back(name);
    }
    closedir(listing);
    if (isEncrypted) {
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        sortNamesByCollator(names, collator);
    }
    return names;
}

void ConcreteItem::buildChildrenNameCache() {
    childrenNameCache_.reset();
    Result<std::vector<std::string>> names = childrenNames();
    childrenNameCache_ = std::make_unique<std::vector<std::string>>(
        names ? std::move(names).value() : std::vector<std::string>());
}

void ConcreteItem::releaseChildrenNameCache() {
    childrenNameCache_.reset();
}

Result<std::unique_ptr<ConcreteItem>> ConcreteItem::concreteChildNamed(std::string_view name,
                                                                       bool resolvingLinks) const {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos)
        return withPath(Error(errorDomain::osStatus, kBadNameStatus, kEmptyNameLoc), absolute_);
    if (!root_) return std::unique_ptr<ConcreteItem>();
    std::string wanted(name);

    const bool viaLink = resolved_;
    // A folder held open is looked in through its own descriptor.
    UniqueFd opened;
    if (!viaLink && !held_.isValid()) {
        Result<UniqueFd> folder = ConcreteItemAccess::openAsFolder(*this);
        if (!folder) return withPath(Error::posix(folder.error().code(), kLookupLoc), absolute_);
        opened = std::move(*folder);
    }
    const int folder = held_.isValid() ? held_.get() : opened.get();
    // The snapshot's own statx tells a missing child: no lookup before it.
    if (!viaLink && !resolvingLinks && !encrypted()) {
        Result<std::unique_ptr<ConcreteItem>> child =
            ConcreteItemAccess::child(*this, folder, wanted);
        if (!child && child.error().domain() == errorDomain::posix &&
            child.error().code() == ENOENT)
            return std::unique_ptr<ConcreteItem>();
        return child;
    }
    auto look = [&](const std::string& n, struct stat& st) {
        return viaLink ? lstat(joinRelative(absolute_, n).c_str(), &st)
                       : fstatat(folder, n.c_str(), &st, AT_SYMLINK_NOFOLLOW);
    };
    struct stat st;
    // In an encrypted root a file is stored under its name plus the suffix; folders are not.
    if (encrypted() && name != kPlainInEncryptedRoot) {
        const bool folderHere = look(wanted, st) == 0 && S_ISDIR(st.st_mode);
        if (!folderHere) wanted += kEncryptedSuffix;
    }
    if (look(wanted, st) != 0) {
        if (errno == ENOENT) return std::unique_ptr<ConcreteItem>();
        return withPath(Error::posix(errno, kLookupLoc), joinRelative(absolute_, wanted));
    }

    if (resolvingLinks && S_ISLNK(st.st_mode)) {
        // Followed for reading only; nothing is ever written through it.
        const QString childPath = display(joinRelative(absolute_, wanted));
        bool wasResolved = false;
        const QString target = resolvePathAliasesAndLinks(childPath, &wasResolved);
        struct stat targetStat;
        const QByteArray native = textToNameBytes(target);
        if (target.isEmpty() || lstat(native.constData(), &targetStat) != 0)
            return withPath(Error::vorn(kCantResolveAliasCode, kResolveLoc), native.toStdString());
        std::unique_ptr<ConcreteItem> item(
            new ConcreteItem(*root_, std::string(), native.toStdString(), true));
        Result<const fs::ItemAttributes*> attributes = item->attributesWithError();
        if (!attributes) return attributes.error();
        return item;
    }

    if (viaLink) {
        std::unique_ptr<ConcreteItem> item(
            new ConcreteItem(*root_, std::string(), joinRelative(absolute_, wanted), true));
        Result<const fs::ItemAttributes*> attributes = item->attributesWithError();
        if (!attributes) return attributes.error();
        return item;
    }
    return ConcreteItemAccess::child(*this, folder, wanted);
}

Status ConcreteItem::holdOpen() {
    if (held_.isValid()) return {};
    Result<UniqueFd> folder = ConcreteItemAccess::openAsFolder(*this);
    if (!folder) return folder.error();
    held_ = std::move(*folder);
    return {};
}

void ConcreteItem::releaseHold() {
    destination_.reset();
    held_.reset();
}

std::string ConcreteItem::uniqueNameForName(std::string_view name) const {
    Result<std::vector<std::string>> listed = childrenNames();
    const std::vector<std::string> names =
        listed ? std::move(listed).value() : std::vector<std::string>();
    auto taken = [&](const std::string& candidate) {
        return std::find(names.begin(), names.end(), candidate) != names.end();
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

EncryptAction ConcreteItem::encryptActionForCopyFrom(const ConcreteItem& source) const {
    const bool to = encrypted();
    const bool from = source.encrypted();
    if (to == from) return EncryptAction::None;
    return to ? EncryptAction::Encrypt : EncryptAction::Decrypt;
}

// --- descriptor access -------------------------------------------------------------------

Result<UniqueFd> ConcreteItemAccess::openAsFolderForReading(const ConcreteItem& item) {
    if (item.held_.isValid()) {
        UniqueFd copy(fcntl(item.held_.get(), F_DUPFD_CLOEXEC, 0));
        if (!copy.isValid()) return withPath(Error::fromErrno(kLookupLoc), item.absolute_);
        return copy;
    }
    return openAsFolder(item);
}

Result<UniqueFd> ConcreteItemAccess::openAsFolder(const ConcreteItem& item) {
    if (!item.root_ || !item.root_->isOpen())
        return Error::posix(EBADF, kLookupLoc, QStringLiteral("The root is not open"));
    if (item.resolved_) {
        UniqueFd fd(::open(item.absolute_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd.isValid()) return withPath(Error::fromErrno(kLookupLoc), item.absolute_);
        return fd;
    }
    Result<UniqueFd> folder =
        openBeneath(item.root_->descriptor(), item.relative_, O_RDONLY | O_DIRECTORY);
    if (!folder) return folder.error();
    struct stat st;
    if (fstat(folder->get(), &st) != 0)
        return withPath(Error::fromErrno(kLookupLoc), item.absolute_);
    if (item.device_ != 0 && (st.st_dev != item.device_ || st.st_ino != item.inode_))
        return withPath(Error::posix(ESTALE, kReplacedLoc), item.absolute_);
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
    if (item.relative_.empty())
        return withPath(Error::posix(EINVAL, kEnclosingLoc, QStringLiteral("A root has no folder")),
                        item.absolute_);
    Result<UniqueFd> parent = openBeneath(item.root_->descriptor(),
                                          parentOfRelative(item.relative_), O_RDONLY | O_DIRECTORY);
    if (!parent) return parent.error();
    struct stat st;
    const std::string leaf(item.name());
    if (fstatat(parent->get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return withPath(Error::fromErrno(kLookupLoc), item.absolute_);
    if (st.st_dev != item.device_ || st.st_ino != item.inode_ ||
        (st.st_mode & S_IFMT) != item.type_)
        return withPath(Error::posix(ESTALE, kReplacedLoc), item.absolute_);
    return parent;
}

Status ConcreteItemAccess::requireWritable(const ConcreteItem& item) {
    if (item.resolved_)
        return withPath(
            Error::posix(EROFS, kReadOnlyLoc, QStringLiteral("Reached through a link: read only")),
            item.absolute_);
    return {};
}

Result<fs::ItemAttributes*> ConcreteItemAccess::snapshot(const ConcreteItem& item) {
    Result<const fs::ItemAttributes*> attributes = item.attributesWithError();
    if (!attributes) return attributes.error();
    return item.attrs_.get();
}

Result<std::unique_ptr<ConcreteItem>>
ConcreteItemAccess::child(const ConcreteItem& folder, int folderFd, std::string_view name) {
    std::string relative = joinRelative(folder.relative_, name);
    std::string absolute = folder.root_->absolutePath(relative);
    Result<fs::ItemAttributes> captured =
        captureAt(folder.root_->switches, folderFd, std::string(name), absolute);
    if (!captured) return captured.error();
    std::unique_ptr<ConcreteItem> item(
        new ConcreteItem(*folder.root_, std::move(relative), std::move(absolute), false));
    item->noteIdentity(*captured);
    item->attrs_ = std::make_unique<fs::ItemAttributes>(std::move(*captured));
    return item;
}

Result<fs::ItemAttributes> ConcreteItemAccess::folderSnapshot(int fd, const std::string& absolute) {
    return captureAt(fs::AttributeSwitches::current(), fd, ".", absolute);
}

void ConcreteItemAccess::noteNewName(ConcreteItem& folder, std::string_view name) {
    if (folder.childrenNameCache_) folder.childrenNameCache_->emplace_back(name);
}

std::string ConcreteItemAccess::readPath(const ConcreteItem& item, int parentFd) {
    if (item.resolved_ || parentFd < 0) return item.absolute_;
    return descriptorPath(parentFd, item.relative_.empty() ? "." : item.name());
}

} // namespace vorn::engine
