/*
 * Checks the two steps that turn a full path into the names below a root: pathBelowRoot takes the
 * root off, and pathComponents splits what is left.
 */
#include "core/monitor/RootRelativePath.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace vorn::monitor;

TEST(RootRelativePath, APathIsInsideARootOnlyOnAComponentBoundary) {
    struct Case {
        const char* path;
        const char* root;
        const char* below; // nullptr: not inside
    };
    // Only one separator goes with the root: "/A/B//x" leaves "/x", whose empty first part
    // pathComponents would skip. The root "/" holds absolute paths only, and an empty root holds
    // nothing.
    const Case cases[] = {
        {"/A/B", "/A/B", ""},
        {"/A/B/", "/A/B", ""},
        {"/A/B", "/A/B/", ""},
        {"/A/B/x/y", "/A/B", "x/y"},
        {"/A/B//x", "/A/B", "/x"},
        {"/A/BC", "/A/B", nullptr},
        {"/A/BC/x", "/A/B", nullptr},
        {"/A", "/A/B", nullptr},
        {"/Other/x", "/A/B", nullptr},
        {"/x/y", "/", "x/y"},
        {"/", "/", ""},
        {"relative/x", "/", nullptr},
        {"/A/B/x", "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.path << " in " << c.root);
        // The result is a QStringView, which owns no text, so both strings are locals that outlive
        // it.
        const QString path = QString::fromUtf8(c.path);
        const QString root = QString::fromUtf8(c.root);
        const std::optional<QStringView> below = pathBelowRoot(path, root);
        // Presence is compared first because an empty remainder is a real answer: the path is the
        // root itself.
        ASSERT_EQ(below.has_value(), c.below != nullptr);
        if (c.below) {
            EXPECT_EQ(below->toString(), QString::fromUtf8(c.below));
        }
    }
}

TEST(RootRelativePath, ComponentsSkipEmptyOnes) {
    auto strings = [](const QList<QStringView>& views) {
        QStringList out;
        for (QStringView v : views)
            out << v.toString();
        return out;
    };
    EXPECT_EQ(strings(pathComponents(u"a//b/c/")), QStringList({"a", "b", "c"}));
    EXPECT_TRUE(pathComponents(u"").isEmpty());
    EXPECT_TRUE(pathComponents(u"/").isEmpty());
}
