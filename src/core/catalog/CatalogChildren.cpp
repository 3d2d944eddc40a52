/*
 * Finds, adds and removes named children in a table of entry pointers, probing one slot after
 * another. The probe starts at the name's hash and ends at the child or at the first empty slot,
 * which is where a new child goes. Entries keep their hash, so growing the table or closing it up
 * after a removal moves only pointers. A block goes back to the pool with its size worked out
 * again from the entry.
 */
#include "core/catalog/CatalogChildren.h"

#include "core/catalog/CatalogMemory.h"
#include "core/catalog/CatalogNode.h"
#include "core/util/NameHash.h"

#include <QHashFunctions>

#include <algorithm>
#include <cstring>
#include <new>

namespace vorn {

namespace {

// At most three table in four are used, so that a lookup finds an empty slot soon.
bool tooFull(std::size_t size, std::size_t capacity) {
    return size * 4 > capacity * 3;
}

// The smallest power of two from 8 up that holds count within the limit: 6 gives 8 (24 is not over
// 24), 7 gives 16.
std::size_t capacityFor(std::size_t count) {
    std::size_t capacity = 8;
    while (tooFull(count, capacity))
        capacity *= 2;
    return capacity;
}

bool fitsOneByte(QStringView name) {
    return std::all_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x100; });
}

// Names anyone may choose are kept here (a synchronised folder's): the hash is seeded per
// process, as Qt's is, so that which names fall together in a table differs from run to run.
std::uint64_t hashSeed() {
    // Fixed at first use: entries keep their hash, so a seed that changed later would leave them
    // where no lookup goes.
    static const std::uint64_t seed = 0x9E3779B97F4A7C15ULL ^ QHashSeed::globalSeed();
    return seed;
}

std::size_t entryBytes(std::uint32_t length, bool wide) {
    return sizeof(CatalogChildren::Entry) + length * (wide ? sizeof(char16_t) : 1);
}

} // namespace

// The header only declares CatalogNode and sets aside 16 raw bytes for it, so its real size is
// checked here.
static_assert(sizeof(CatalogNode) == 16 && alignof(CatalogNode) <= 8);
static_assert(sizeof(CatalogChildren::Entry) % alignof(char16_t) == 0);
static_assert(sizeof(CatalogChildren::Entry) % BlockPool::kAlignment == 0);

QString CatalogChildren::Entry::name() const {
    if (wide()) return QString(reinterpret_cast<const QChar*>(characters()), qsizetype(length()));
    return QLatin1String(characters(), qsizetype(length())).toString();
}

bool CatalogChildren::Entry::hasName(QStringView name, std::uint32_t hash) const {
    if (hash != hash_ || std::size_t(name.size()) != length()) return false;
    if (wide())
        return name == QStringView(reinterpret_cast<const char16_t*>(characters()), name.size());
    return name.compare(QLatin1String(characters(), name.size())) == 0;
}

bool CatalogChildren::Entry::hasName(QLatin1StringView name, std::uint32_t hash) const {
    // A name kept wide has a character past Latin-1.
    return hash == hash_ && std::size_t(name.size()) == length() && !wide() &&
           std::memcmp(name.data(), characters(), length()) == 0;
}

CatalogChildren::~CatalogChildren() {
    for (std::size_t i = 0; i < capacity_; ++i)
        if (slots_[i]) freeEntry(slots_[i]);
    catalogMemory::pool().free(slots_, capacity_ * sizeof(Entry*));
}

std::uint32_t CatalogChildren::hashOf(QStringView name) {
    return nameHash(name, hashSeed());
}

// Must agree with the UTF-16 overload on the same characters: a child added by its Latin-1 name is
// looked up by a UTF-16 one.
std::uint32_t CatalogChildren::hashOf(QLatin1StringView name) {
    return nameHash(name, hashSeed());
}

CatalogChildren::Entry* CatalogChildren::makeEntry(std::uint32_t length, bool wide,
                                                   std::uint32_t hash) {
    void* block = catalogMemory::pool().take(entryBytes(length, wide));
    auto* entry = new (block) Entry;
    new (entry->node_) CatalogNode;
    entry->hash_ = hash;
    // The top bit tells the width, so a length must fit in the 31 bits below it: 5 wide characters
    // are kept as 0x80000005.
    entry->lengthAndWidth_ = length | (wide ? Entry::kWide : 0);
    return entry;
}

CatalogChildren::Entry* CatalogChildren::makeEntry(QStringView name, std::uint32_t hash) {
    const bool wide = !fitsOneByte(name);
    const auto length = std::uint32_t(name.size());
    Entry* entry = makeEntry(length, wide, hash);
    auto* characters = reinterpret_cast<char*>(entry + 1);
    if (wide)
        std::memcpy(characters, name.utf16(), length * sizeof(char16_t));
    else
        for (std::uint32_t i = 0; i < length; ++i)
            characters[i] = char(name[qsizetype(i)].unicode());
    return entry;
}

CatalogChildren::Entry* CatalogChildren::makeEntry(QLatin1StringView name, std::uint32_t hash) {
    const auto length = std::uint32_t(name.size());
    Entry* entry = makeEntry(length, false, hash);
    std::memcpy(entry + 1, name.data(), length);
    return entry;
}

// The node lives in raw bytes, so its destructor has to be called by hand; that frees its subtree
// too. The size is read from the entry before the block goes, and equals what makeEntry took: 24 +
// 3 bytes for three one-byte characters.
void CatalogChildren::freeEntry(Entry* entry) noexcept {
    const std::size_t bytes = entryBytes(entry->length(), entry->wide());
    entry->node().~CatalogNode();
    catalogMemory::pool().free(entry, bytes);
}

template <typename Name>
CatalogChildren::Entry** CatalogChildren::slotFor(Name name, std::uint32_t hash) const {
    // With 8 slots, hash 14 tries 6, 7, then 0. Only an empty slot ends the search for an unknown
    // name, so the table must exist and have one.
    const std::size_t mask = capacity_ - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask)
        if (!slots_[i] || slots_[i]->hasName(name, hash)) return &slots_[i];
}

CatalogNode* CatalogChildren::find(QStringView name) const {
    if (size_ == 0) return nullptr;
    Entry* const found = *slotFor(name, hashOf(name));
    return found ? &found->node() : nullptr;
}

std::pair<CatalogNode*, bool> CatalogChildren::tryEmplace(QStringView name) {
    return emplace(name);
}

std::pair<CatalogNode*, bool> CatalogChildren::tryEmplace(QLatin1StringView name) {
    return emplace(name);
}

template <typename Name> std::pair<CatalogNode*, bool> CatalogChildren::emplace(Name name) {
    const std::uint32_t hash = hashOf(name);
    // Room is made before the slot is looked up, since rehash replaces the table that the slot
    // points into. A name already there can make the table grow too: with 6 of 8 slots used, it
    // goes to 16.
    if (capacity_ == 0 || tooFull(size_ + 1, capacity_))
        rehash(capacityFor(std::max<std::size_t>(size_ + 1, capacity_)));
    Entry** slot = slotFor(name, hash);
    if (*slot) return {&(*slot)->node(), false};
    *slot = makeEntry(name, hash);
    ++size_;
    return {&(*slot)->node(), true};
}

void CatalogChildren::reserve(std::size_t count) {
    if (tooFull(count, capacity_)) rehash(capacityFor(count));
}

// Until the rehash, an emptied slot can cut later children off from lookup, so remove must not
// search this table.
std::size_t CatalogChildren::eraseIf(const std::function<bool(const Entry&)>& remove) {
    std::size_t removed = 0;
    for (std::size_t i = 0; i < capacity_; ++i)
        if (slots_[i] && remove(*slots_[i])) {
            freeEntry(std::exchange(slots_[i], nullptr));
            ++removed;
        }
    // Open addressing can't leave holes in a run of table: the rest go in again.
    if (removed > 0) {
        size_ -= removed;
        rehash(capacity_);
    }
    return removed;
}

// The capacity must be a power of two, for the mask, and leave a slot empty. The names held are
// distinct, so each entry takes the first free slot without a comparison.
void CatalogChildren::rehash(std::size_t capacity) {
    BlockPool& pool = catalogMemory::pool();
    auto** table = static_cast<Entry**>(pool.take(capacity * sizeof(Entry*)));
    std::fill_n(table, capacity, nullptr);
    const std::size_t mask = capacity - 1;
    for (std::size_t i = 0; i < capacity_; ++i) {
        Entry* entry = slots_[i];
        if (!entry) continue;
        std::size_t at = entry->hash_ & mask;
        while (table[at])
            at = (at + 1) & mask;
        table[at] = entry;
    }
    pool.free(slots_, capacity_ * sizeof(Entry*));
    slots_ = table;
    capacity_ = capacity;
}

} // namespace vorn
