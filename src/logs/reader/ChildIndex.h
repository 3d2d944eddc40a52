#pragma once

#include <QList>
#include <QLatin1StringView>
#include <QStringView>

#include <cstdint>
#include <memory>

namespace vorn::logs {

class LogItem;

// The children of one log item by name, for the reader thread's lookups: an open-addressing
// table of each child's name hash and place in its parent's list, so a lookup allocates
// nothing and touches a child only when the hash matches. The hash is a fast one: Qt's own
// hash of text is built to resist crafted keys and costs several times as much, and a log of
// a million items spends much of its reading time finding names.
class ChildIndex {
public:
    static std::uint32_t hashOf(QStringView name);
    // The same hash as the name's UTF-16 form has, taken from its bytes: most names are ASCII,
    // and the reader then needs no UTF-16 copy of a name to look for it.
    static std::uint32_t hashOf(QLatin1StringView name);

    // The child of `children` with that name (whose hash is `hash`), or nullptr.
    LogItem* find(const QList<LogItem*>& children, QStringView name, std::uint32_t hash) const;
    LogItem* find(const QList<LogItem*>& children, QLatin1StringView name,
                  std::uint32_t hash) const;
    // Notes that children[place] is named with `hash`; `children` holds every child noted.
    void add(const QList<LogItem*>& children, qsizetype place, std::uint32_t hash);

private:
    template <typename Name>
    LogItem* findWith(const QList<LogItem*>& children, Name name, std::uint32_t hash) const;

    struct Slot {
        std::uint32_t hash;
        std::uint32_t place; // the child's place plus one; 0 for an empty slot
    };

    void insert(std::uint32_t hash, std::uint32_t place);

    std::unique_ptr<Slot[]> slots_;
    std::uint32_t mask_ = 0; // slot count minus one
};

} // namespace vorn::logs
