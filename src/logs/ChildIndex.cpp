#include "logs/ChildIndex.h"

#include "logs/LogItem.h"

#include <cstring>

namespace vorn::logs {

namespace {

// Few children are found by their hashes in a short row; the table starts at this size.
constexpr std::uint32_t kFirstSize = 16;

// Four UTF-16 units at a time, each round multiplied and folded down, so that every unit
// reaches the low bits that pick a slot.
std::uint64_t mixWord(std::uint64_t h, std::uint64_t word) {
    h = (h ^ word) * 0xFF51AFD7ED558CCDULL;
    return h ^ (h >> 32);
}

std::uint32_t finish(std::uint64_t h, std::uint64_t tail) {
    h = (h ^ tail) * 0xC4CEB9FE1A85EC53ULL;
    h ^= h >> 29;
    h *= 0x94D049BB133111EBULL;
    return std::uint32_t(h >> 32);
}

// Four bytes spread into the four UTF-16 units they are as Latin-1, as memory holds them.
std::uint64_t spread(std::uint32_t bytes) {
    std::uint64_t x = bytes;
    x = (x | (x << 16)) & 0x0000FFFF0000FFFFULL;
    return (x | (x << 8)) & 0x00FF00FF00FF00FFULL;
}

// A name of `units` UTF-16 units, taken as the words of four units that memory holds them in:
// `four(at)` is the word of the units from `at`, `tail(at, left)` the last few, zero-filled.
template <typename Four, typename Tail>
std::uint32_t hashWords(std::size_t units, Four four, Tail tail) {
    std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ units;
    std::size_t at = 0;
    for (; units - at >= 4; at += 4)
        h = mixWord(h, four(at));
    return finish(h, tail(at, units - at));
}

} // namespace

std::uint32_t ChildIndex::hashOf(QStringView name) {
    const char16_t* p = name.utf16();
    return hashWords(
        std::size_t(name.size()),
        [p](std::size_t at) {
            std::uint64_t word;
            std::memcpy(&word, p + at, sizeof word);
            return word;
        },
        [p](std::size_t at, std::size_t left) {
            std::uint64_t word = 0;
            std::memcpy(&word, p + at, left * sizeof(char16_t));
            return word;
        });
}

std::uint32_t ChildIndex::hashOf(QLatin1StringView name) {
    const char* p = name.data();
    return hashWords(
        std::size_t(name.size()),
        [p](std::size_t at) {
            std::uint32_t bytes;
            std::memcpy(&bytes, p + at, sizeof bytes);
            return spread(bytes);
        },
        [p](std::size_t at, std::size_t left) {
            std::uint32_t bytes = 0;
            std::memcpy(&bytes, p + at, left);
            return spread(bytes);
        });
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
