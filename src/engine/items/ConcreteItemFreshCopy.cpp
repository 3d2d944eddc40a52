#include "engine/items/ConcreteItem.h"

#include "core/util/NameBytes.h"
#include "engine/copier/CopyDestination.h"
#include "engine/copier/ForkCopier.h"
#include "engine/items/ConcreteItemAccess.h"
#include "engine/roots/ConcreteRoot.h"
#include "engine/roots/Descriptors.h"
#include "engine/roots/OpenedUp.h"

#include <cerrno>
#include <fcntl.h>

namespace vorn::engine {

namespace {
const QString kOpenSourceLoc = QStringLiteral("2B1FDDD2-905C-4C61-A3AB-7BA8A0B3ADE9");
const QString kFreshCopyLoc = QStringLiteral("AC26EE07-A832-43EB-8093-4CAF2E3B1F54");

QString display(const std::string& path) {
    return nameBytesToText(QByteArrayView(path.data(), qsizetype(path.size())));
}

// Gone, or another kind of object under the name now (a link is never followed).
bool replacedOrGone(int code) {
    return code == ENOENT || code == ELOOP || code == ENOTDIR || code == ENXIO;
}
} // namespace

bool ConcreteItem::canCopyInFresh(const ConcreteItem& source,
                                  const ConcreteItem& sourceFolder) const {
    const bool heldHere = root_ && !resolved_ && isHeldOpen() && !namesCarrySuffix();
    const bool heldThere = source.root_ && !source.resolved_ && !source.namesCarrySuffix() &&
                           sourceFolder.root_ == source.root_ && sourceFolder.isHeldOpen() &&
                           !sourceFolder.resolved_;
    if (!heldHere || !heldThere || !S_ISREG(source.type())) return false;
    // Where a rename may replace what it names, a copy claims its name first: not this way.
    if (!root_->capabilities.renamesWithoutReplacing) return false;
    // What would have to be opened up for the copy takes the way that does it.
    const fs::ItemAttributes* folder = attributes();
    const fs::ItemAttributes* file = source.attributes();
    return folder && file && !needsOpeningUp(*folder, kOwnerAll) &&
           !needsOpeningUp(*file, kOwnerRead);
}

Result<ConcreteItem::FreshCopy> ConcreteItem::copyInFresh(std::string_view name,
                                                          const ConcreteItem& source,
                                                          const ConcreteItem& sourceFolder) {
    return takeFreshFile(name, makeFreshFile(name, source, sourceFolder, heldDestination()));
}

Result<ConcreteItem::FreshFile>
ConcreteItem::makeFreshFile(std::string_view name, const ConcreteItem& source,
                            const ConcreteItem& sourceFolder,
                            copier::CopyDestination& destination) const {
    FreshFile result;
    // The file copied is the one the scan saw: checked on the very descriptor it is read from.
    const std::string sourceName(source.name());
    UniqueFd opened(openat(sourceFolder.heldFd(), sourceName.c_str(),
                           O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (!opened.isValid()) {
        if (replacedOrGone(errno)) {
            result.changed = source.path();
            return result;
        }
        return Error::fromErrno(kOpenSourceLoc).with(QStringLiteral("path"), source.path());
    }
    const std::string leaf(name);
    // The copy's file is made at once, before the source is checked: their descriptors are then
    // mostly neighbours, closed in one call. A copy dropped for a changed source had no name.
    Result<fs::ItemAttributes*> snapshot = ConcreteItemAccess::snapshot(source);
    Result<UniqueFd> started = snapshot ? copier::startCopyInto(**snapshot, destination, leaf)
                                        : Result<UniqueFd>(UniqueFd());
    struct stat now;
    if (fstat(opened.get(), &now) != 0)
        return Error::fromErrno(kOpenSourceLoc).with(QStringLiteral("path"), source.path());
    if (!source.isAsScanned(now, true)) {
        result.changed = source.path();
        return result;
    }
    if (!snapshot) return snapshot.error();

    // A name taken since the scan is refused by the link that would take it.
    Status copied = started ? copier::copyOpenFileInto(std::move(opened), std::move(*started),
                                                       uint64_t(now.st_size), **snapshot,
                                                       destination, leaf, root_->switches)
                            : Status(started.error());
    if (!copied) {
        if (copier::isCopierError(copied.error(), copier::kDuplicateNameErr)) {
            result.changed = display(joinRelative(nativePath(), leaf));
            return result;
        }
        return Error(copied.error().domain(), copied.error().code(), kFreshCopyLoc,
                     {{QStringLiteral("path"), display(joinRelative(nativePath(), leaf))},
                      {QStringLiteral("underlying"), copied.error().toString()}});
    }
    result.device = destination.device() != 0 ? destination.device() : device();
    return result;
}

Result<ConcreteItem::FreshCopy> ConcreteItem::takeFreshFile(std::string_view name,
                                                            Result<FreshFile> made) {
    if (!made) return made.error();
    FreshCopy result;
    if (!made->changed.isEmpty()) {
        result.changed = std::move(made->changed);
        return result;
    }
    ConcreteItemAccess::noteNewName(*this, name);
    result.item = create(*root_, joinRelative(relativePath(), name), false);
    // The copy is not read back for its identity: like an object never read, it matches no
    // look that compares it with the scan, and its first snapshot tells who it is.
    result.item->typeBits_ = S_IFREG >> kTypeShift;
    return result;
}

} // namespace vorn::engine
