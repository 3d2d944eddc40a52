#include "engine/items/NameSorting.h"

#include <gtest/gtest.h>

#include <QLocale>

using namespace vorn::engine;

namespace {

QCollator caseInsensitiveEnglish() {
    QCollator collator{QLocale(QLocale::English)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

} // namespace

TEST(NameSorting, NamesSortAsTheUserReadsThemAndEqualNamesKeepTheirByteOrder) {
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::vector<std::string> sorted;
    };
    const Case cases[] = {
        {"case is ignored",
         {"b.txt", "Apple", "apple pie", "Banana"},
         {"Apple", "apple pie", "b.txt", "Banana"}},
        {"names equal but for case keep the order they came in", {"a", "A"}, {"a", "A"}},
        {"the other way round too", {"A", "a"}, {"A", "a"}},
        // A name that is no valid UTF-8 keeps its bytes and still finds its place.
        {"bytes that are no text", {"zebra", "caf\xe9", "abc"}, {"abc", "caf\xe9", "zebra"}},
        {"names already in order, ties among them, stay as they are",
         {"a", "A", "b.txt", "file-1.txt", "file-10.txt", "file-2.txt"},
         {"a", "A", "b.txt", "file-1.txt", "file-10.txt", "file-2.txt"}},
        {"only the last pair out of order", {"a", "b", "c", "B"}, {"a", "b", "B", "c"}},
        {"nothing to sort", {}, {}},
        {"one name", {"only"}, {"only"}},
    };
    const QCollator collator = caseInsensitiveEnglish();
    for (const Case& c : cases) {
        std::vector<std::string> names = c.names;
        sortNamesByCollator(names, collator);
        EXPECT_EQ(names, c.sorted) << c.what;
    }
}
