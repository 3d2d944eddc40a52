#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

namespace vorn {

class CatalogNode;

// The children of one catalog node, by name. A catalog keeps one of these per item of the last
// run, so each child is one block of catalog memory holding its node, its name's hash and its
// name (one byte a character where every character fits, else two), and the folder keeps a table
// of pointers to them, open addressed. A child's node stays where it is as others come and go.
class CatalogChildren {
public:
    // One child: its name and its node.
    class Entry {
    public:
        QString name() const;
        bool hasName(QStringView name, std::uint32_t hash) const;
        bool hasName(QLatin1StringView name, std::uint32_t hash) const;
        CatalogNode& node() { return *reinterpret_cast<CatalogNode*>(node_); }
        const CatalogNode& node() const { return *reinterpret_cast<const CatalogNode*>(node_); }

    private:
        friend class CatalogChildren;
        static constexpr std::uint32_t kWide = 0x8000'0000u;
        std::uint32_t length() const { return lengthAndWidth_ & ~kWide; }
        bool wide() const { return lengthAndWidth_ & kWide; }
        const char* characters() const { return reinterpret_cast<const char*>(this + 1); }

        alignas(8) unsigned char node_[16];
        std::uint32_t hash_ = 0;
        std::uint32_t lengthAndWidth_ = 0;
    };

    class Iterator {
    public:
        Iterator(Entry* const* at, Entry* const* end) : at_(at), end_(end) { skipEmpty(); }
        Entry& operator*() const { return **at_; }
        Iterator& operator++() {
            ++at_;
            skipEmpty();
            return *this;
        }
        bool operator==(const Iterator& other) const { return at_ == other.at_; }

    private:
        void skipEmpty() {
            while (at_ != end_ && !*at_)
                ++at_;
        }
        Entry* const* at_;
        Entry* const* end_;
    };

    CatalogChildren() = default;
    ~CatalogChildren();
    CatalogChildren(const CatalogChildren&) = delete;
    CatalogChildren& operator=(const CatalogChildren&) = delete;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    bool contains(QStringView name) const { return find(name) != nullptr; }
    // The node of that name, or null.
    CatalogNode* find(QStringView name) const;
    // The node of that name, made (empty) when there is none; the flag tells whether it was made.
    std::pair<CatalogNode*, bool> tryEmplace(QStringView name);
    // The same for a name in Latin-1, as most are read from a catalog file.
    std::pair<CatalogNode*, bool> tryEmplace(QLatin1StringView name);
    // Room for count children in all.
    void reserve(std::size_t count);
    // Removes (with their subtrees) the children whose name `remove` answers true for; how many.
    std::size_t eraseIf(const std::function<bool(const Entry&)>& remove);

    // In no particular order.
    Iterator begin() const { return {slots_, slots_ + capacity_}; }
    Iterator end() const { return {slots_ + capacity_, slots_ + capacity_}; }

private:
    static std::uint32_t hashOf(QStringView name);
    static std::uint32_t hashOf(QLatin1StringView name);
    static Entry* makeEntry(QStringView name, std::uint32_t hash);
    static Entry* makeEntry(QLatin1StringView name, std::uint32_t hash);
    static Entry* makeEntry(std::uint32_t length, bool wide, std::uint32_t hash);
    static void freeEntry(Entry* entry) noexcept;
    // The slot holding that name, or the empty slot where it would go.
    template <typename Name> Entry** slotFor(Name name, std::uint32_t hash) const;
    template <typename Name> std::pair<CatalogNode*, bool> emplace(Name name);
    void rehash(std::size_t capacity);

    Entry** slots_ = nullptr;
    std::size_t capacity_ = 0; // a power of two, or zero
    std::size_t size_ = 0;
};

} // namespace vorn
