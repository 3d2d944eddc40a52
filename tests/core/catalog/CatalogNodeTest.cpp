#include "core/catalog/CatalogNode.h"

#include <gtest/gtest.h>

using namespace vorn;

TEST(CatalogNode, NewNodeHasNoDateAndNoChildren) {
    CatalogNode node;
    EXPECT_FALSE(node.modDate().isValid());
    EXPECT_EQ(node.children(), nullptr);
}

TEST(CatalogNode, AskingForAChildCreatesItOnce) {
    CatalogNode node;
    CatalogNode& a = node.childWithName(QStringLiteral("a"));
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
    node.removeChildrenNotNamed(
        {QStringLiteral("keep"), QStringLiteral("also kept"), QStringLiteral("absent")});
    ASSERT_EQ(node.children()->size(), 2u);
    EXPECT_TRUE(node.children()->contains(QStringLiteral("keep")));
    EXPECT_FALSE(node.children()->contains(QStringLiteral("absent")));
    node.removeChildrenNotNamed({QStringLiteral("also kept"), QStringLiteral("keep")});
    EXPECT_EQ(node.children()->size(), 2u); // every child named: all stay

    node.removeChildrenNotNamed({});
    EXPECT_TRUE(node.children()->empty());
}

TEST(CatalogNode, VeryDeepTreeIsReleasedWithoutRecursion) {
    auto root = std::make_unique<CatalogNode>();
    CatalogNode* node = root.get();
    for (int i = 0; i < 1'000'000; ++i)
        node = &node->childWithName(QStringLiteral("d"));
    root.reset(); // a recursive teardown would overflow the stack here
    SUCCEED();
}
