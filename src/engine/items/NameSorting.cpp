#include "engine/items/NameSorting.h"

#include "core/util/NameBytes.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string_view>

namespace vorn::engine {

namespace {

// A name's first eight bytes as one number that orders as they do. A file name holds no zero
// byte, so a shorter name's padding orders it before the longer names it begins.
uint64_t leadingKey(std::string_view name) {
    uint64_t key = 0;
    const std::size_t length = std::min<std::size_t>(name.size(), 8);
    for (std::size_t i = 0; i < 8; ++i)
        key = key << 8 | (i < length ? uint64_t(static_cast<unsigned char>(name[i])) : 0);
    return key;
}

} // namespace

void sortUniqueNamesByBytes(std::vector<std::string>& names) {
    if (names.size() < 2) return;
    // Sorted as views with their places, which move for less than the names themselves; the
    // names are then moved once, into their order. Most names differ in their first bytes,
    // which are compared as one number, the rest only where those are the same.
    struct Place {
        uint64_t key;
        std::string_view name;
        std::size_t index;
    };
    std::vector<Place> places;
    places.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        places.push_back(Place{leadingKey(names[i]), names[i], i});
    std::sort(places.begin(), places.end(), [](const Place& a, const Place& b) {
        if (a.key != b.key) return a.key < b.key;
        return a.name.substr(std::min<std::size_t>(a.name.size(), 8)) <
               b.name.substr(std::min<std::size_t>(b.name.size(), 8));
    });
    places.erase(std::unique(places.begin(), places.end(),
                             [](const Place& a, const Place& b) { return a.name == b.name; }),
                 places.end());
    std::vector<std::string> sorted;
    sorted.reserve(places.size());
    for (const Place& place : places)
        sorted.push_back(std::move(names[place.index]));
    names = std::move(sorted);
}

void sortNamesByCollator(std::vector<std::string>& names, const QCollator& collator) {
    if (names.size() < 2) return;
    std::vector<QString> texts;
    texts.reserve(names.size());
    for (const std::string& name : names)
        texts.push_back(nameBytesToText(QByteArrayView(name.data(), qsizetype(name.size()))));
    sortNamesByCollator(names, texts, collator);
}

bool inCollatorOrder(const std::vector<QString>& texts, const QCollator& collator) {
    for (std::size_t i = 1; i < texts.size(); ++i)
        if (collator.compare(texts[i - 1], texts[i]) > 0) return false;
    return true;
}

bool likelyInCollatorOrder(const std::vector<std::string>& names) {
    for (const std::string& name : names)
        for (const char c : name)
            if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-'))
                return false;
    return true;
}

void sortNamesByCollator(std::vector<std::string>& names, std::vector<QString>& texts,
                         const QCollator& collator) {
    // Listings mostly come in an order the collator already agrees with (bytes sorted, names of
    // one pattern): then the stable sort would leave every name where it is, and one look at
    // each neighbour proves it.
    if (names.size() < 2 || inCollatorOrder(texts, collator)) return;
    std::vector<std::size_t> order(names.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return collator.compare(texts[a], texts[b]) < 0;
    });
    std::vector<std::string> sorted;
    std::vector<QString> sortedTexts;
    sorted.reserve(names.size());
    sortedTexts.reserve(names.size());
    for (std::size_t index : order) {
        sorted.push_back(std::move(names[index]));
        sortedTexts.push_back(std::move(texts[index]));
    }
    names = std::move(sorted);
    texts = std::move(sortedTexts);
}

} // namespace vorn::engine
