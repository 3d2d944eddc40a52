/*
 * Exercises a tree of named nodes through its public calls: one call makes a child on first
 * request, one only looks, one adds a child and refuses a name already held, and one prunes by a
 * list of names. Node addresses are compared as well as names, so a child that moved or was made
 * anew would show. Dates serve as marks that tell a surviving node from a fresh one of the same
 * name. The larger cases cover names of differing character widths, thousands of siblings and a
 * very deep chain.
 */
#include "core/catalog/CatalogNode.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace vorn;

TEST(CatalogNode, NewNodeHasNoDateAndNoChildren) {
    CatalogNode node;
    EXPECT_FALSE(node.modDate().isValid());
    // A new node answers with a null pointer, not an empty container, so code that walks a tree
    // has to test the pointer before using it.
    EXPECT_EQ(node.children(), nullptr);
}

TEST(CatalogNode, AskingForAChildCreatesItOnce) {
    CatalogNode node;
    CatalogNode& a = node.childWithName(QStringLiteral("a"));
    // The date marks this node: the second request below must return the same object with its
    // date, not a blank replacement.
    a.setModDate(QDateTime::fromSecsSinceEpoch(100, Qt::UTC));
    EXPECT_EQ(&node.childWithName(QStringLiteral("a")), &a);
    EXPECT_EQ(node.children()->size(), 1u);
    EXPECT_EQ(node.childWithName(QStringLiteral("a")).modDate(),
              QDateTime::fromSecsSinceEpoch(100, Qt::UTC));
    // Only looking for a child makes none.
    EXPECT_EQ(node.knownChild(QStringLiteral("a")), &a);
    EXPECT_EQ(node.knownChild(QStringLiteral("b")), nullptr);
    EXPECT_EQ(node.children()->size(), 1u);
}

TEST(CatalogNode, RemoveChildrenNotNamed) {
    CatalogNode node;
    node.removeChildrenNotNamed({});
    EXPECT_EQ(node.children(), nullptr); // nothing to do without children

    for (const char* name : {"keep", "drop", "also kept"})
        node.childWithName(QString::fromLatin1(name));
    // The list is a filter, not a request: "absent" was never a child and must not become one, so
    // three names leave two children.
    node.removeChildrenNotNamed(
        {QStringLiteral("keep"), QStringLiteral("also kept"), QStringLiteral("absent")});
    ASSERT_EQ(node.children()->size(), 2u);
    EXPECT_TRUE(node.children()->contains(QStringLiteral("keep")));
    EXPECT_FALSE(node.children()->contains(QStringLiteral("absent")));
    // These names come in the opposite order to the one the children were made in, so the result
    // can't depend on a sorted or matching list.
    node.removeChildrenNotNamed({QStringLiteral("also kept"), QStringLiteral("keep")});
    EXPECT_EQ(node.children()->size(), 2u); // every child named: all stay

    node.removeChildrenNotNamed({});
    // Once a node has had children, pruning them all leaves an empty container, not the null
    // pointer a new node gives.
    EXPECT_TRUE(node.children()->empty());
}

TEST(CatalogNode, ChildrenAreFoundByTheirExactNameWhateverItsCharacters) {
    // Names of one byte a character and of two side by side, with their near misses.
    const QStringList names{QString(),
                            QStringLiteral("a"),
                            QStringLiteral("A"),
                            QStringLiteral("caf\u00e9"),
                            QStringLiteral("cafe"),
                            QStringLiteral("\u00ff\u00fe"),
                            QStringLiteral("\u0100\u00ff"),
                            QStringLiteral("\u65e5\u672c"),
                            QStringLiteral("\U0001F600.txt"),
                            QString(300, QChar(u'x'))};
    CatalogNode node;
    // Pointers are taken while later siblings are still being added, so the lookups below also
    // show that adding a child doesn't move the earlier ones.
    std::vector<CatalogNode*> made;
    for (const QString& name : names)
        made.push_back(&node.childWithName(name));
    ASSERT_EQ(node.children()->size(), std::size_t(names.size()));
    QStringList back;
    // Names are rebuilt from the stored entries. Their order isn't promised here, hence the search
    // with contains instead of a comparison of the two lists.
    for (const CatalogChildren::Entry& child : *node.children())
        back << child.name();
    for (qsizetype i = 0; i < names.size(); ++i) {
        EXPECT_EQ(node.knownChild(names[i]), made[std::size_t(i)]) << names[i].toStdString();
        EXPECT_TRUE(back.contains(names[i])) << names[i].toStdString();
    }
    // Near misses that must not match: another case beyond ASCII, the first half of a
    // two-character name, and 299 characters where 300 are stored.
    EXPECT_EQ(node.knownChild(QStringLiteral("caf\u00c9")), nullptr);
    EXPECT_EQ(node.knownChild(QStringLiteral("\u65e5")), nullptr);
    EXPECT_EQ(node.knownChild(QString(299, QChar(u'x'))), nullptr);
}

// A name read from a catalog as Latin-1 bytes is the same child as its text: found by it, and
// refused when read again in either form; one with a character past Latin-1 never is.
TEST(CatalogNode, ChildrenReadAsLatin1AreTheSameAsTheirText) {
    QStringList names{QString(), QStringLiteral("caf\u00e9"), QStringLiteral("\u00ff\u00fe\u00a0"),
                      QString(300, QChar(u'x'))};
    // Every length around the hash's words of four characters.
    for (int length = 1; length <= 9; ++length)
        names << QStringLiteral("abcdefghi").left(length);
    // The lengths 1 to 9 added above fall just below, on and just past 4 and 8 characters, where a
    // hash that works in words of four changes its handling of the tail.
    for (const QString& name : names) {
        // The view on the next line doesn't own its characters, so this array has to outlive it.
        // Every name in the list fits Latin-1, so the conversion loses nothing.
        const QByteArray bytes = name.toLatin1();
        const QLatin1StringView latin1(bytes);
        CatalogNode node;
        CatalogNode* read = node.addReadChild(latin1);
        ASSERT_NE(read, nullptr) << name.toStdString();
        EXPECT_EQ(node.knownChild(name), read) << name.toStdString();
        EXPECT_EQ(&node.childWithName(name), read) << name.toStdString();
        EXPECT_EQ(node.addReadChild(latin1), nullptr) << name.toStdString();
        EXPECT_EQ(node.addReadChild(QStringView(name)), nullptr) << name.toStdString();
        EXPECT_EQ(node.children()->begin().operator*().name(), name);

        // The same check in the other direction: the text goes in first, and its Latin-1 bytes
        // must then be refused.
        CatalogNode other;
        CatalogNode* text = other.addReadChild(QStringView(name));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(other.addReadChild(latin1), nullptr) << name.toStdString();
    }
    CatalogNode node;
    // 0xff is the last Latin-1 character and U+0100 the first beyond it, so this pair sits right
    // at the limit between the two forms.
    ASSERT_NE(node.addReadChild(QLatin1StringView("\xff")), nullptr);
    EXPECT_EQ(node.knownChild(QStringLiteral("\u0100")), nullptr);
    EXPECT_NE(node.addReadChild(QStringView(u"\u0100")), nullptr);
    EXPECT_EQ(node.children()->size(), 2u);
}

TEST(CatalogNode, ChildrenStayWhereTheyAreAndFindableAsOthersComeAndGo) {
    CatalogNode node;
    std::vector<std::pair<QString, CatalogNode*>> made;
    for (int i = 0; i < 5000; ++i) {
        const QString name = QStringLiteral("file-%1").arg(i);
        made.emplace_back(name, &node.childWithName(name));
        made.back().second->setModDate(QDateTime::fromSecsSinceEpoch(i, Qt::UTC));
    }
    std::vector<QString> kept;
    for (int i = 0; i < 5000; i += 3)
        kept.push_back(made[std::size_t(i)].first);
    // Keeps file-0, file-3 and so on to file-4998, which is 1667 of the 5000 children.
    node.removeChildrenNotNamed(kept);
    ASSERT_EQ(node.children()->size(), kept.size());
    for (int i = 0; i < 5000; ++i) {
        const auto& [name, at] = made[std::size_t(i)];
        if (i % 3 != 0) {
            EXPECT_EQ(node.knownChild(name), nullptr) << i;
            continue;
        }
        // Stops the test on a mismatch, because the next line reads through the old pointer, which
        // would dangle if the node had been replaced.
        ASSERT_EQ(node.knownChild(name), at) << i;
        EXPECT_EQ(at->modDate(), QDateTime::fromSecsSinceEpoch(i, Qt::UTC));
    }
    // A name that went can come back, as a new node.
    EXPECT_FALSE(node.childWithName(made[1].first).modDate().isValid());
    // file-1 was among the dropped names, as 1 is no multiple of 3, so asking for it again adds
    // one node: 1668.
    EXPECT_EQ(node.children()->size(), kept.size() + 1);
}

TEST(CatalogNode, VeryDeepTreeIsReleasedWithoutRecursion) {
    auto root = std::make_unique<CatalogNode>();
    // Only the root is owned here; each deeper node belongs to its parent, so releasing the root
    // has to free the whole chain of a million.
    CatalogNode* node = root.get();
    for (int i = 0; i < 1'000'000; ++i)
        node = &node->childWithName(QStringLiteral("d"));
    root.reset(); // a recursive teardown would overflow the stack here
    SUCCEED();
}
