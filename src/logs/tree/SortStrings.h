#pragma once

#include <QCollator>
#include <QCollatorSortKey>
#include <QString>

#include <algorithm>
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

} // namespace detail

// Puts the items in the order of the strings stringOf gives them, equal ones as they were, by
// keys made once per item: a folder of 100,000 would otherwise compare its names by the
// language's rules two million times. The C locale's keys are its bytes, case and all, where
// its comparison ignores case: there the strings folded to one case are the keys. Any thread.
template <typename T, typename StringOf>
void sortBySortStrings(std::vector<T>& items, StringOf stringOf) {
    const QCollator collator = makeSortCollator();
    if (collator.locale().language() == QLocale::C)
        return detail::sortByKeys(
            items, stringOf, [](const QString& s) { return s.toCaseFolded(); },
            [](const QString& a, const QString& b) { return a.compare(b) < 0; });
    detail::sortByKeys(
        items, stringOf, [&collator](const QString& s) { return collator.sortKey(s); },
        [](const QCollatorSortKey& a, const QCollatorSortKey& b) { return a.compare(b) < 0; });
}

} // namespace vorn::logs
