/*
 * Checks how a defaults store answers: an explicit value first, then a registered default, then an
 * invalid value. It also checks where the standard file lies and how texts, numbers and booleans
 * are read as true or false.
 */
#include "core/util/UserDefaults.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace vorn;

TEST(UserDefaults, ExplicitValueWinsOverRegisteredDefault) {
    test::TempDir dir;
    auto defaults = UserDefaults::atPath(dir.filePath(QStringLiteral("Test.conf")));
    defaults->registerDefaults(
        {{QStringLiteral("IgnoreXattrs"), QStringLiteral("NO")}, {QStringLiteral("Count"), 3}});
    // The registered text "NO" is used for the answer, yet a registered default does not count as
    // an explicit value.
    EXPECT_FALSE(defaults->boolValue(QStringLiteral("IgnoreXattrs")));
    EXPECT_FALSE(defaults->hasExplicitValue(QStringLiteral("IgnoreXattrs")));
    EXPECT_EQ(defaults->integerValue(QStringLiteral("Count")), 3);
    EXPECT_FALSE(defaults->value(QStringLiteral("Unknown")).isValid());

    defaults->setValue(QStringLiteral("IgnoreXattrs"), QStringLiteral("YES"));
    EXPECT_TRUE(defaults->boolValue(QStringLiteral("IgnoreXattrs")));
    // The second store below opens the file by its path, so the value is written out first.
    defaults->synchronize();

    // Another reader of the same file sees the explicit value; removing it brings the default back.
    auto reader = UserDefaults::atPath(defaults->filePath());
    EXPECT_TRUE(reader->boolValue(QStringLiteral("IgnoreXattrs")));
    defaults->removeValue(QStringLiteral("IgnoreXattrs"));
    EXPECT_FALSE(defaults->boolValue(QStringLiteral("IgnoreXattrs")));
}

TEST(UserDefaults, StandardDefaultsLiveUnderTheConfigFolder) {
    UserDefaults::setStandardProgram(QStringLiteral("Vorn Test"));
    EXPECT_TRUE(
        UserDefaults::standard().filePath().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
    EXPECT_TRUE(
        UserDefaults::standard().filePath().endsWith(QStringLiteral("/Vorn/Vorn Test.conf")));
}

// Case makes no difference to the words, spaces around a number are ignored, and numbers other
// than 0 are true, so " 2 " and 5 both give true.
TEST(UserDefaults, BooleansReadAsPropertyListsMeanThem) {
    struct Case {
        QVariant value;
        bool expected;
    };
    const Case cases[] = {
        {QStringLiteral("YES"), true},
        {QStringLiteral("NO"), false},
        {QStringLiteral("yes"), true},
        {QStringLiteral("no"), false},
        {QStringLiteral("true"), true},
        {QStringLiteral("false"), false},
        {QStringLiteral("1"), true},
        {QStringLiteral("0"), false},
        {QStringLiteral(" 2 "), true},
        {true, true},
        {false, false},
        {0, false},
        {5, true},
        {QVariant(), false},
        {QStringLiteral(""), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(boolFromVariant(c.value), c.expected) << c.value.toString().toStdString();
    // The second argument is the answer when there is no value; left out, that answer is false, as
    // the invalid variant in the table shows.
    EXPECT_TRUE(boolFromVariant(QVariant(), true));
}
