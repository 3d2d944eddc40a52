#include "engine/scan/ChildLookups.h"

#include "core/util/InternalError.h"
#include "engine/items/ConcreteItem.h"
#include "engine/scan/LookupThreads.h"

#include <typeinfo>

namespace vorn::engine {

namespace {
const QString kLookupFailedLoc = QStringLiteral("5C0E7A1D-2B84-4F3E-9A61-D8E2B47C0F95");

// Names per share of the work: small enough to even out the threads, large enough that
// claiming a share costs nothing beside its lookups.
constexpr std::size_t kShare = 16;
} // namespace

ChildLookups::~ChildLookups() {
    if (running_) threads_.wait();
}

bool ChildLookups::canLookUpAhead(std::span<ConcreteItem* const> folders, bool resolvingLinks) {
    if (resolvingLinks) return false;
    for (const ConcreteItem* folder : folders)
        if (folder && (typeid(*folder) != typeid(ConcreteItem) || folder->isReadOnly()))
            return false;
    return true;
}

void ChildLookups::prepare(std::span<ConcreteItem* const> folders,
                           std::span<const std::string> names) {
    if (running_) threads_.wait();
    folders_ = folders;
    names_ = names;
    nextShare_ = 0;
    found_.clear();
    found_.reserve(names.size() * folders.size());
    for (std::size_t i = 0; i < names.size() * folders.size(); ++i)
        found_.emplace_back(std::unique_ptr<ConcreteItem>());
}

void ChildLookups::lookUp(std::span<ConcreteItem* const> folders,
                          std::span<const std::string> names) {
    prepare(folders, names);
    threads_.runOnAll([this] { work(); });
    running_ = false;
}

void ChildLookups::startLookingUp(std::span<ConcreteItem* const> folders,
                                  std::span<const std::string> names) {
    prepare(folders, names);
    running_ = true;
    threads_.start([this] { work(); });
}

void ChildLookups::work() {
    const std::size_t roots = folders_.size();
    const std::size_t sharesPerRoot = (names_.size() + kShare - 1) / kShare;
    for (std::size_t share = nextShare_++; share < sharesPerRoot * roots; share = nextShare_++) {
        // Share by share across the roots: each root's file system is asked at once.
        const std::size_t root = share % roots;
        const ConcreteItem* folder = folders_[root];
        if (!folder) continue;
        const std::size_t first = (share / roots) * kShare;
        const std::size_t end = std::min(first + kShare, names_.size());
        for (std::size_t i = first; i < end; ++i) {
            Result<std::unique_ptr<ConcreteItem>>& slot = found_[i * roots + root];
            try {
                slot = folder->concreteChildNamed(names_[i], false);
            } catch (const InternalErrorException& exception) {
                slot = Error::vorn(0, kLookupFailedLoc, QString::fromUtf8(exception.what()));
            }
        }
    }
}

Result<std::unique_ptr<ConcreteItem>> ChildLookups::take(std::size_t index, int root) {
    if (running_) {
        threads_.wait();
        running_ = false;
    }
    return std::move(found_[index * folders_.size() + std::size_t(root)]);
}

} // namespace vorn::engine
