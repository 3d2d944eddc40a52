/*
 * Exercises the in-memory set of extended attributes, which behaves as a dictionary from name to
 * bytes: setting a name again replaces its value, and order plays no part in equality.
 */
#include "core/fs/XattrSet.h"

#include <gtest/gtest.h>

using namespace vorn::fs;

TEST(XattrSet, SetReplacesAndRemoves) {
    XattrSet set;
    EXPECT_TRUE(set.isEmpty());
    set.set("user.a", "1");
    // The explicit length keeps both bytes; read as a C string, this value would end at its
    // leading NUL and be empty.
    set.set("user.b", std::string_view("\0\1", 2));
    set.set("user.a", "longer value");
    EXPECT_EQ(set.size(), 2u);
    EXPECT_EQ(set.value("user.a"), "longer value");
    EXPECT_EQ(set.value("user.b")->size(), 2u);
    EXPECT_FALSE(set.value("user.c"));
    EXPECT_TRUE(set.remove("user.a"));
    EXPECT_FALSE(set.remove("user.a"));
    EXPECT_EQ(set.size(), 1u);
    int seen = 0;
    for (const XattrSet::Entry e : set) {
        EXPECT_EQ(e.name, "user.b");
        ++seen;
    }
    EXPECT_EQ(seen, 1);
}

TEST(XattrSet, EqualAsDictionaries) {
    XattrSet a, b;
    a.set("user.x", "1");
    a.set("user.y", "");
    b.set("user.y", "");
    b.set("user.x", "1");
    EXPECT_EQ(a, b);
    b.set("user.x", "2");
    EXPECT_NE(a, b);
    XattrSet c;
    c.set("user.x", "1");
    c.set("user.z", "");
    EXPECT_NE(a, c); // same sizes, other names
    a.clear();
    EXPECT_TRUE(a.isEmpty());
    EXPECT_EQ(a, XattrSet());
}

TEST(XattrSet, ConvertsToAndFromAMap) {
    QMap<QString, QByteArray> map{{QStringLiteral("user.one"), QByteArrayLiteral("1")},
                                  {QStringLiteral("trusted.two"), QByteArray()}};
    // The null QByteArray may come back as an empty one, because the two compare equal.
    EXPECT_EQ(XattrSet::fromMap(map).toMap(), map);
}
