/*
 * Checks two ways of sorting file names and the shortcut that joins them. One sort follows a
 * collator and keeps ties in the order they came; the other goes by raw bytes and drops
 * duplicates. The last test shows for which names the byte order can also be taken as the
 * collator's order, and uses the byte sort to prove it.
 */
#include "engine/items/NameSorting.h"

#include <gtest/gtest.h>

#include <QLocale>

using namespace vorn::engine;

namespace {

QCollator caseInsensitiveEnglish() {
    // A fixed locale keeps the expected orders independent of the machine's settings.
    QCollator collator{QLocale(QLocale::English)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

// Names as listed, and as the sort must leave them.
struct SortCase {
    const char* what;
    std::vector<std::string> names;
    std::vector<std::string> sorted;
};

} // namespace

TEST(NameSorting, NamesSortAsTheUserReadsThemAndEqualNamesKeepTheirByteOrder) {
    // Ties decide several rows. In "only the last pair out of order", "B" equals "b" to the
    // collator, so it moves ahead of "c" but stays behind the "b" that came first.
    const SortCase cases[] = {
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
    for (const SortCase& c : cases) {
        // The sort works in place, so each case sorts a copy of its constant names.
        std::vector<std::string> names = c.names;
        sortNamesByCollator(names, collator);
        EXPECT_EQ(names, c.sorted) << c.what;
    }
}

TEST(NameSorting, NamesSortByTheirBytesEachOnce) {
    // Bytes compare as unsigned values: 'z' (0x7A) comes before 0xE9, and "file-10a" before
    // "file-10" followed by 0xFF. With signed characters both pairs would turn round. Shorter
    // names go first, and '.' (0x2E) puts "file-100.txt" before "file-1000" ('0' is 0x30).
    const SortCase cases[] = {
        {"two listings of one folder", {"b", "a", "c", "a", "c", "b"}, {"a", "b", "c"}},
        {"upper case before lower, a prefix before its longer names",
         {"ab", "a", "B", "abc"},
         {"B", "a", "ab", "abc"}},
        {"bytes past ASCII after it, names of more than a short string's room",
         {"caf\xe9", "a-name-longer-than-sixteen-bytes", "cafe", "a-name-longer-than-sixteen-bytes"},
         {"a-name-longer-than-sixteen-bytes", "cafe", "caf\xe9"}},
        {"names alike in their first eight bytes, or shorter, ordered by every byte",
         {"file-10\xff", "file-1000", "file-100.txt", "abcdefgh\xe9", "file-10a", "file-100",
          "file-10", "abcdefghz", "file-100"},
         {"abcdefghz", "abcdefgh\xe9", "file-10", "file-100", "file-100.txt", "file-1000",
          "file-10a", "file-10\xff"}},
        {"nothing to sort", {}, {}},
        {"one name", {"only"}, {"only"}},
    };
    for (const SortCase& c : cases) {
        std::vector<std::string> names = c.names;
        sortUniqueNamesByBytes(names);
        EXPECT_EQ(names, c.sorted) << c.what;
    }
}

// Where likelyInCollatorOrder says yes, sorting by bytes must leave names that the collator also
// finds in order. It judges by the characters the names hold, so a single upper-case letter,
// underscore, space or byte past ASCII is enough for a no.
TEST(NameSorting, NamesOfLowerCaseLettersDigitsDotsAndDashesKeepTheirByteOrder) {
    struct LikelyCase {
        const char* what;
        std::vector<std::string> names;
        bool likely;
    };
    const LikelyCase cases[] = {
        {"numbered files and folders",
         {"file-1.txt", "file-10.txt", "file-2.txt", "folder-9", "folder-10", "f.txt"},
         true},
        {"dots, dashes and digits against letters and each other",
         {"a-b", "a.b", "a0", "ab", "a", "-a", ".a", "0a", "a--", "a-.", "a.-", "z9-", "z9."},
         true},
        {"an upper-case letter", {"a", "B"}, false},
        {"an underscore, which collators put before digits", {"a_b", "a0"}, false},
        {"a space", {"a b", "ab"}, false},
        {"bytes past ASCII", {"caf\xc3\xa9", "cafe"}, false},
        {"nothing", {}, true},
    };
    const QCollator collator = caseInsensitiveEnglish();
    for (const LikelyCase& c : cases) {
        EXPECT_EQ(likelyInCollatorOrder(c.names), c.likely) << c.what;
        // After a no there is nothing more to check: the byte order promises nothing about the
        // collator's.
        if (!c.likely) continue;
        std::vector<std::string> names = c.names;
        sortUniqueNamesByBytes(names);
        std::vector<QString> texts;
        for (const std::string& name : names)
            texts.push_back(QString::fromStdString(name));
        EXPECT_TRUE(inCollatorOrder(texts, collator)) << c.what;
    }
    // Out of order is told at once.
    EXPECT_FALSE(inCollatorOrder({QStringLiteral("b"), QStringLiteral("A")}, collator));
    // Names that are equal to the collator count as in order; only a real step back, as from "b"
    // to "A", does not.
    EXPECT_TRUE(inCollatorOrder({QStringLiteral("a"), QStringLiteral("A")}, collator));
}
