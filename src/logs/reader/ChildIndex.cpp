#include "logs/reader/ChildIndex.h"

#include "core/util/NameHash.h"
#include "logs/reader/LogItem.h"

namespace vorn::logs {

namespace {

// Few children are found by their hashes in a short row; the table starts at this size.
constexpr std::uint32_t kFirstSize = 16;

// The hash's start: a log is the user's own, read by their own application.
constexpr std::uint64_t kSeed = 0x9E3779B97F4A7C15ULL;

} // namespace

std::uint32_t ChildIndex::hashOf(QStringView name) {
    return nameHash(name, kSeed);
}

std::uint32_t ChildIndex::hashOf(QLatin1StringView name) {
    return nameHash(name, kSeed);
}

template <typename Name>
LogItem* ChildIndex::findWith(const QList<LogItem*>& children, Name name,
                              std::uint32_t hash) const {
    if (!slots_) return nullptr;
    for (std::uint32_t i = hash & mask_;; i = (i + 1) & mask_) {
        const Slot& slot = slots_[i];
        if (slot.place == 0) return nullptr;
        if (slot.hash != hash) continue;
        LogItem* child = children[slot.place - 1];
        if (child->name() == name) return child;
    }
}

LogItem* ChildIndex::find(const QList<LogItem*>& children, QStringView name,
                          std::uint32_t hash) const {
    return findWith(children, name, hash);
}

LogItem* ChildIndex::find(const QList<LogItem*>& children, QLatin1StringView name,
                          std::uint32_t hash) const {
    return findWith(children, name, hash);
}

void ChildIndex::add(const QList<LogItem*>& children, qsizetype place, std::uint32_t hash) {
    // At most half full, so a name that isn't there is known missing after a slot or two.
    const std::uint32_t count = std::uint32_t(children.size());
    if (!slots_ || count * 2 > mask_ + 1) {
        // The slots hold the hashes: growing touches no child and hashes no name again.
        const std::uint32_t oldSize = slots_ ? mask_ + 1 : 0;
        const std::unique_ptr<Slot[]> old = std::move(slots_);
        const std::uint32_t size = oldSize ? oldSize * 2 : kFirstSize;
        slots_ = std::make_unique<Slot[]>(size);
        mask_ = size - 1;
        for (std::uint32_t i = 0; i < oldSize; ++i)
            if (old[i].place != 0) insert(old[i].hash, old[i].place);
    }
    insert(hash, std::uint32_t(place + 1));
}

void ChildIndex::insert(std::uint32_t hash, std::uint32_t place) {
    std::uint32_t i = hash & mask_;
    while (slots_[i].place != 0)
        i = (i + 1) & mask_;
    slots_[i] = Slot{hash, place};
}

} // namespace vorn::logs
