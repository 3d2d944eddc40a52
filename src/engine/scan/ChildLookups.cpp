#include "engine/scan/ChildLookups.h"

#include "core/util/InternalError.h"
#include "engine/items/ConcreteItem.h"
#include "engine/scan/LookupThreads.h"

#include <algorithm>
#include <typeinfo>

namespace vorn::engine {

namespace {
const QString kLookupFailedLoc = QStringLiteral("5C0E7A1D-2B84-4F3E-9A61-D8E2B47C0F95");

// Names per share of the work: small enough to even out the threads, large enough that
// claiming a share costs nothing beside its lookups.
constexpr std::size_t kShare = 16;
} // namespace

ChildLookups::ChildLookups(LookupThreads& threads, std::span<ConcreteItem* const> folders,
                           std::span<const std::string> names)
    : threads_(threads), folders_(folders), names_(names),
      shares_((names.size() + kShare - 1) / kShare * folders.size()),
      slotNames_(std::max<std::size_t>(1, std::min(names.size(), kWindow))),
      slots_(takeSlots(slotNames_ * folders.size())),
      progress_(std::make_unique<Progress[]>(shares_)) {
    limit_ = std::min(shares_, kWindow / kShare * folders.size());
    threads_.start([this] { work(); });
}

ChildLookups::~ChildLookups() {
    pause();
    threads_.wait();
    giveBackSlots(std::move(slots_));
}

namespace {
// Slot arrays given back on the scan's thread, one for each folder looked in at once.
constexpr std::size_t kKeptSlotArrays = 4;
} // namespace

std::vector<ChildLookups::Slots>& ChildLookups::keptSlots() {
    thread_local std::vector<Slots> kept;
    return kept;
}

ChildLookups::Slots ChildLookups::takeSlots(std::size_t size) {
    std::vector<Slots>& kept = keptSlots();
    // The smallest kept array that is large enough.
    auto best = kept.end();
    for (auto it = kept.begin(); it != kept.end(); ++it)
        if (it->size >= size && (best == kept.end() || it->size < best->size)) best = it;
    if (best == kept.end()) return Slots{std::make_unique<Slot[]>(size), size};
    Slots taken = std::move(*best);
    kept.erase(best);
    return taken;
}

void ChildLookups::giveBackSlots(Slots given) {
    std::vector<Slots>& kept = keptSlots();
    if (kept.size() < kKeptSlotArrays) {
        kept.push_back(std::move(given));
        return;
    }
    // Full: the largest arrays stay.
    auto smallest = std::min_element(kept.begin(), kept.end(), [](const Slots& a, const Slots& b) {
        return a.size < b.size;
    });
    if (smallest->size < given.size) *smallest = std::move(given);
}

bool ChildLookups::canLookUpAhead(std::span<ConcreteItem* const> folders, bool resolvingLinks) {
    if (resolvingLinks) return false;
    for (const ConcreteItem* folder : folders)
        if (folder && (typeid(*folder) != typeid(ConcreteItem) || folder->isReadOnly()))
            return false;
    return true;
}

std::size_t ChildLookups::shareOf(std::size_t index, std::size_t root) const {
    // Share by share across the roots: each root's file system is asked at once.
    return index / kShare * folders_.size() + root;
}

void ChildLookups::pause() {
    paused_ = true;
}

void ChildLookups::work() {
    for (;;) {
        if (paused_) return;
        std::size_t share = nextShare_;
        do {
            if (share >= limit_) return;
        } while (!nextShare_.compare_exchange_weak(share, share + 1));
        lookUpShare(share);
    }
}

fs::ItemAttributes& ChildLookups::capturedInto(Slot& slot) {
    if (!slot.captured) slot.captured = std::make_unique<fs::ItemAttributes>();
    return *slot.captured;
}

void ChildLookups::lookUpShare(std::size_t share) {
    const std::size_t roots = folders_.size();
    const std::size_t root = share % roots;
    const std::size_t first = (share / roots) * kShare;
    const std::size_t end = std::min(first + kShare, names_.size());
    std::atomic<uint32_t>& progress = progress_[share].names;
    const ConcreteItem* folder = folders_[root];
    if (!folder) {
        progress = uint32_t(kShare);
        // The scan may already sleep on this share too.
        if (scanWaits_) progress.notify_all();
    } else {
        fs::ItemAttributes::Probed probed;
        for (std::size_t i = first; i < end; ++i) {
            Slot& slot = slotOf(i, root);
            // What a name never taken left here goes (names are taken in order, each once).
            slot.found.reset();
            slot.failed.reset();
            try {
                using Answer = Slot::Answer;
                if (!folder->probeChild(names_[i], probed)) {
                    slot.answer = Answer::Made;
                    Result<std::unique_ptr<ConcreteItem>> found =
                        folder->concreteChildNamed(names_[i], false);
                    if (found)
                        slot.found = std::move(found).value();
                    else
                        slot.failed = std::make_unique<Error>(found.error());
                } else if (probed.outcome == fs::ItemAttributes::Probe::Missing) {
                    slot.answer = Answer::None;
                } else if (Status captured = folder->captureChild(names_[i], probed,
                                                                  capturedInto(slot));
                           captured) {
                    slot.answer = Answer::Captured;
                } else {
                    slot.answer = Answer::Made;
                    slot.failed = std::make_unique<Error>(captured.error());
                }
            } catch (const InternalErrorException& exception) {
                slot.answer = Slot::Answer::Made;
                slot.failed = std::make_unique<Error>(
                    Error::vorn(0, kLookupFailedLoc, QString::fromUtf8(exception.what())));
            }
            // Each answer is handed over as soon as it is in: the scan follows close behind.
            progress = uint32_t(i - first + 1);
            if (scanWaits_) progress.notify_all();
        }
    }
}

void ChildLookups::resumeIfIdle() {
    const std::size_t next = nextShare_;
    const std::size_t limit = limit_;
    if (next >= limit) return;
    // Running threads claim what the window lets them by themselves; threads that stopped at
    // its end are handed the work again once there is a good part of a window of it.
    if (!paused_ && limit - next < kWindow / kShare * folders_.size() / 2) return;
    if (!threads_.idle()) return;
    paused_ = false;
    threads_.start([this] { work(); });
}

std::optional<const fs::ItemAttributes*> ChildLookups::capturedIfDone(std::size_t index,
                                                                      int root) const {
    if (index >= names_.size()) return std::nullopt;
    if (!folders_[std::size_t(root)]) return nullptr;
    // A share's finished names are left alone by the threads until the scan has taken them.
    if (progress_[shareOf(index, std::size_t(root))].names.load(std::memory_order_acquire) <=
        index % kShare)
        return std::nullopt;
    const Slot& slot = slotOf(index, std::size_t(root));
    return slot.answer == Slot::Answer::Captured ? slot.captured.get() : nullptr;
}

Result<std::unique_ptr<ConcreteItem>> ChildLookups::take(std::size_t index, int root) {
    const std::size_t share = shareOf(index, std::size_t(root));
    const std::size_t limit = std::min(shares_, shareOf(index + kWindow, 0));
    if (limit > limit_) limit_ = limit;
    if (paused_ || (index % kShare == 0 && root == 0)) resumeIfIdle();
    const auto needed = uint32_t(index % kShare + 1);
    std::atomic<uint32_t>& progress = progress_[share].names;
    while (progress < needed) {
        // Rather than wait, the scan looks up a share nobody has started: this one when it is
        // still unclaimed, else one further on.
        std::size_t next = nextShare_;
        if (next < limit_) {
            if (nextShare_.compare_exchange_weak(next, next + 1)) lookUpShare(next);
            continue;
        }
        scanWaits_ = true;
        if (const uint32_t seen = progress; seen < needed) progress.wait(seen);
        scanWaits_ = false;
    }
    const ConcreteItem* folder = folders_[std::size_t(root)];
    if (!folder) return std::unique_ptr<ConcreteItem>();
    Slot& slot = slotOf(index, std::size_t(root));
    switch (slot.answer) {
    case Slot::Answer::None:
        return std::unique_ptr<ConcreteItem>();
    case Slot::Answer::Captured:
        return folder->childFromCapture(names_[index], slot.captured);
    case Slot::Answer::Made:
        break;
    }
    if (slot.failed) return std::move(*std::exchange(slot.failed, nullptr));
    return std::move(slot.found);
}

} // namespace vorn::engine
