/*
 * Checks how a path is written relative to the one before it: one ".." for each component left
 * behind, then the rest of the new path.
 */
#include "engine/runlog/RelativePath.h"

#include <gtest/gtest.h>

using namespace vorn::engine;

TEST(RelativePath, ClimbsOutOfThePreviousPathAndDescendsIntoTheNewOne) {
    struct Case {
        const char* fresh;
        std::optional<QString> previous;
        const char* expected;
    };
    // Components are compared whole: "ab" shares no folder with "a", so going from "a/b" to "ab/c"
    // climbs twice. The same path again gives an empty string.
    const Case cases[] = {
        {"a/b", std::nullopt, "a/b"},
        {"a/c", QStringLiteral("a/b"), "../c"},
        {"a/b/c", QStringLiteral("a/b"), "c"},
        {"d", QStringLiteral("a/b/c"), "../../../d"},
        {"a/b", QStringLiteral("a/b"), ""},
        {"a", QStringLiteral("a/b/c"), "../.."},
        {"", QStringLiteral("a/b"), "../.."},
        {"ab/c", QStringLiteral("a/b"), "../../ab/c"},
        {"Grüße/x", QStringLiteral("Grüße/y"), "../x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(relativePathOfPath(QString::fromUtf8(c.fresh), c.previous),
                  QString::fromUtf8(c.expected))
            << c.fresh << " after " << c.previous.value_or(QStringLiteral("(none)")).toStdString();
}

TEST(RelativePath, GivesTheDescentAsTheTailOfTheNewPath) {
    // Just "x" is shared, so "q" and "r" are climbed out of and "y/z" is left to descend.
    const RelativePath rel = relativePath("x/y/z", "x/q/r");
    EXPECT_EQ(rel.climbs, 2u);
    EXPECT_EQ(rel.descent, "y/z");
}
