#pragma once

#include <QCollator>
#include <QCollatorSortKey>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace vorn::logs {

// The collator of the order rows take: by the user's language, case ignored. A collator may
// only be used by one thread: each thread that sorts makes its own.
inline QCollator makeSortCollator() {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

namespace detail {

template <typename T, typename MakeKey, typename Less>
void sortByKeys(std::vector<T>& items, const auto& stringOf, MakeKey makeKey, Less less) {
    using Key = decltype(makeKey(QString()));
    std::vector<std::pair<Key, T>> keyed;
    keyed.reserve(items.size());
    for (T& item : items)
        keyed.emplace_back(makeKey(stringOf(item)), std::move(item));
    std::stable_sort(keyed.begin(), keyed.end(),
                     [&less](const auto& a, const auto& b) { return less(a.first, b.first); });
    for (std::size_t i = 0; i < items.size(); ++i)
        items[i] = std::move(keyed[i].second);
}

// Moves each item to its place in the order, in place: order[k] is the item that goes to k.
template <typename T>
void putInOrder(std::vector<T>& items, std::vector<std::uint32_t>& order) {
    for (std::size_t start = 0; start < order.size(); ++start) {
        if (order[start] == start) continue;
        T held = std::move(items[start]);
        std::size_t at = start;
        for (;;) {
            const std::size_t from = order[at];
            order[at] = std::uint32_t(at); // in its place
            if (from == start) {
                items[at] = std::move(held);
                break;
            }
            items[at] = std::move(items[from]);
            at = from;
        }
    }
}

// The strings folded to one case, all in one block, each item's key a stretch of it: a string
// per key took a small block of the heap per item, which a sort on another thread left in that
// thread's heap once freed, beside the rows the window's thread made next.
template <typename T>
void sortByFoldedStrings(std::vector<T>& items, const auto& stringOf) {
    struct Key {
        std::size_t from;
        std::uint32_t size;
        std::uint32_t item;
    };
    std::vector<char16_t> folded;
    std::vector<Key> keys;
    keys.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const QString key = stringOf(items[i]).toCaseFolded();
        keys.push_back({folded.size(), std::uint32_t(key.size()), std::uint32_t(i)});
        folded.insert(folded.end(), key.utf16(), key.utf16() + key.size());
    }
    const auto text = [&folded](const Key& key) {
        return QStringView(folded.data() + key.from, qsizetype(key.size));
    };
    std::stable_sort(keys.begin(), keys.end(), [&text](const Key& a, const Key& b) {
        return text(a).compare(text(b)) < 0;
    });
    folded = {};
    std::vector<std::uint32_t> order;
    order.reserve(keys.size());
    for (const Key& key : keys)
        order.push_back(key.item);
    keys = {};
    putInOrder(items, order);
}

} // namespace detail

// Puts the items in the order of the strings stringOf gives them, equal ones as they were, by
// keys made once per item: a folder of 100,000 would otherwise compare its names by the
// language's rules two million times. The C locale's keys are its bytes, case and all, where
// its comparison ignores case: there the strings folded to one case are the keys. Any thread.
template <typename T, typename StringOf>
void sortBySortStrings(std::vector<T>& items, StringOf stringOf) {
    const QCollator collator = makeSortCollator();
    if (collator.locale().language() == QLocale::C)
        return detail::sortByFoldedStrings(items, stringOf);
    detail::sortByKeys(
        items, stringOf, [&collator](const QString& s) { return collator.sortKey(s); },
        [](const QCollatorSortKey& a, const QCollatorSortKey& b) { return a.compare(b) < 0; });
}

} // namespace vorn::logs
