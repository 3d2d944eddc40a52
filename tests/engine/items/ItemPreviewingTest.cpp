/*
 * Runs filterWithString over a small tree of nine items, the top included, and checks three
 * results together: whether the top stays, what filteredChildren() then gives, and how many items
 * are hidden. One table of flags and search texts drives two tests, forwards and backwards,
 * because a tree may be filtered again and again and an earlier result must not narrow a later
 * one. The other tests cover errors under different flags and a tree that was never filtered.
 */
#include "ItemTestScript.h"

#include "engine/items/ItemPreviewing.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <optional>

using namespace vorn;
using namespace vorn::engine;
using vorn::test::ItemTestScript;

namespace {

// A small preview: a folder with one copied, one unchanged and one excluded file; a deletion
// and a conflict at the top; a folder that failed, holding a copied file.
class ItemPreviewingTest : public ::testing::Test {
protected:
    void SetUp() override {
        top = std::move(Item::makeTop(script)).value();
        top->setAction(6, 0);
        Item& photos = top->addChild(QStringLiteral("Photos"));
        photos.setAction(6, 0);
        photos.addChild(QStringLiteral("annual report.txt")).setAction(3, 0);
        photos.addChild(QStringLiteral("b.jpg")).setAction(0, 0);
        photos.addChild(QStringLiteral("c.tmp")).setAction(1, 0);
        top->addChild(QStringLiteral("gone.txt")).setAction(2, 0);
        top->addChild(QStringLiteral("clash.txt")).setAction(4, 0);
        Item& broken = top->addChild(QStringLiteral("broken"));
        broken.setAction(5, 0);
        broken.addChild(QStringLiteral("x.txt")).setAction(3, 0);
    }

    // The subpaths a window reaches through the filtered children, the top as ".".
    static QStringList visibleBelow(const Item& item) {
        // Lists a child before what lies below it and goes down through that child's own filtered
        // list, so nothing under a hidden folder appears.
        QStringList seen;
        for (Item* child : item.filteredChildren()) {
            seen << child->subpath();
            seen << visibleBelow(*child);
        }
        return seen;
    }

    // Declared before the tree, which refers to it, and so destroyed after it.
    ItemTestScript script{2, QStringLiteral("Photos backup")};
    std::unique_ptr<Item> top;
};

struct FilterCase {
    const char* what;
    quint16 flags;
    std::optional<QString> search;
    bool topVisible;
    QStringList visible; // below the top, depth first
    // Counts the top too when it goes. The first row shows four items below the top and the top
    // itself, so 9 - 5 = 4 are hidden; the row for zzz hides all 9.
    quint32 hidden;
};

// Together with 0x01, bit 0x40 lets action 3 through, 0x08 action 0, 0x10 action 1 and 0x20 action
// 2; 0x80 lets action 4 through together with 0x02. A folder stays when something below it stays,
// so in the second row b.jpg keeps Photos.
const FilterCase kCases[] = {
    {"copies only: a folder stays with its one copied child; an error always",
     0x41,
     std::nullopt,
     true,
     {"Photos", "Photos/annual report.txt", "broken", "broken/x.txt"},
     4},
    {"unchanged items and folders",
     0x09,
     std::nullopt,
     true,
     {"Photos", "Photos/b.jpg", "broken"},
     5},
    {"excluded and deleted",
     0x31,
     std::nullopt,
     true,
     {"Photos", "Photos/c.tmp", "gone.txt", "broken"},
     4},
    {"conflicts need 0x02, not 0x01", 0x82, std::nullopt, true, {"clash.txt", "broken"}, 6},
    {"a conflict bit without 0x02 shows only the error, and the top that holds it",
     0x81,
     std::nullopt,
     true,
     {"broken"},
     7},
    {"a kind's bit without 0x01 shows only the error", 0x78, std::nullopt, true, {"broken"}, 7},
    {"0x04 is the application's and changes nothing",
     0x45,
     std::nullopt,
     true,
     {"Photos", "Photos/annual report.txt", "broken", "broken/x.txt"},
     4},
    {"search ignores case and matches inside the name; an error it hides is counted",
     0xFB,
     QStringLiteral("Rep"),
     true,
     {"Photos", "Photos/annual report.txt"},
     6},
    {"search found in the top's \".\" name keeps the top on its own",
     0x09,
     QStringLiteral("."),
     true,
     {"Photos", "Photos/b.jpg"},
     6},
    {"search that nothing matches hides everything, errors too",
     0xFB,
     QStringLiteral("zzz"),
     false,
     {},
     9},
    {"empty search is no search", 0x21, QString(), true, {"gone.txt", "broken"}, 6},
};

} // namespace

TEST_F(ItemPreviewingTest, FlagsAndSearchTextDecideWhatStaysAndWhatIsCounted) {
    for (const FilterCase& c : kCases) {
        SCOPED_TRACE(c.what);
        // Set to zero for each row, so that a count can't carry over from the row before.
        quint32 hidden = 0;
        EXPECT_EQ(engine::filterWithString(*top, c.search, c.flags, hidden), c.topVisible);
        EXPECT_EQ(visibleBelow(*top), c.visible);
        EXPECT_EQ(hidden, c.hidden);
    }
}

TEST_F(ItemPreviewingTest, RefilteringStartsFromTheFullChildrenEveryTime) {
    // The same cases in the opposite order give the same answers: no list is built from an
    // earlier, narrower one.
    for (auto it = std::rbegin(kCases); it != std::rend(kCases); ++it) {
        // The row for zzz comes second here and leaves nothing visible; the "." row right after it
        // must still find Photos and b.jpg.
        SCOPED_TRACE(it->what);
        quint32 hidden = 0;
        EXPECT_EQ(engine::filterWithString(*top, it->search, it->flags, hidden), it->topVisible);
        EXPECT_EQ(visibleBelow(*top), it->visible);
        EXPECT_EQ(hidden, it->hidden);
    }
}

TEST_F(ItemPreviewingTest, AnErrorIsListedWhateverActionsAreShown) {
    // The preview counts errors whatever the filter: each must lead to its item.
    Item& lone = top->addChild(QStringLiteral("lone error"));
    lone.setAction(5, 0);
    for (const quint16 flags : {quint16(0xFF), quint16(0x41), quint16(0x07), quint16(0)}) {
        quint32 hidden = 0;
        // No search text is passed, since a search can hide an error, as the row for Rep shows.
        // With flags alone, even 0 leaves this item listed.
        engine::filterWithString(*top, std::nullopt, flags, hidden);
        EXPECT_TRUE(visibleBelow(*top).contains(QStringLiteral("lone error"))) << flags;
    }
}

TEST_F(ItemPreviewingTest, AnUnfilteredTreeShowsEveryChild) {
    EXPECT_EQ(visibleBelow(*top),
              (QStringList{"Photos", "Photos/annual report.txt", "Photos/b.jpg", "Photos/c.tmp",
                           "gone.txt", "clash.txt", "broken", "broken/x.txt"}));
}
