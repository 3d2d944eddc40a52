/*
 * Checks the values that Settings works out rather than just returns: the time slop with its
 * fallback, the user to run as, the order of the rules and the readable form of the stored
 * encryption password. The fixture opens a store and inserts one Settings object. The slop comes
 * from a separate UserPreferences object, which a test inserts when it needs one.
 */
#include "ModelFixture.h"

#include "core/auth/Obfuscation.h"
#include "core/model/Settings.h"

#include <unistd.h>

using namespace vorn;

namespace {
class SettingsTest : public test::ModelFixture {
protected:
    void SetUp() override {
        open();
        settings = insert<model::Settings>("Settings");
    }
    model::Settings* settings = nullptr;
};
} // namespace

TEST_F(SettingsTest, SlopIsFiveWithoutPreferences) {
    EXPECT_EQ(settings->secondsSlop(), 5u);
}

TEST_F(SettingsTest, SlopComesFromThePreferencesAndZeroStaysZero) {
    // Zero is a real setting and must not be mistaken for a missing value, which would give 5.
    insert("UserPreferences")->setValue(u"slopSeconds", 0);
    save();
    EXPECT_EQ(settings->secondsSlop(), 0u);
}

TEST_F(SettingsTest, SlopIsFiveWhenThePreferencesHoldNoValue) {
    // Here the preferences object exists but its value is null, which counts as not set.
    insert("UserPreferences")->setValue(u"slopSeconds", QVariant());
    EXPECT_EQ(settings->secondsSlop(), 5u);
}

TEST_F(SettingsTest, RunAsUserIsCorrectedToTheCallerUnlessRoot) {
    // User 0 is kept whoever runs the test; the correction applies to other users.
    settings->setValue(u"runAsUser", 0);
    settings->correctRunAsUser();
    EXPECT_EQ(settings->runAsUser().toLongLong(), 0);

    // The offset gives an id that is neither the caller's nor 0. Widening to qint64 first keeps
    // the sum from wrapping around in the unsigned user id type.
    settings->setValue(u"runAsUser", static_cast<qint64>(geteuid()) + 4242);
    settings->correctRunAsUser();
    EXPECT_EQ(settings->runAsUser().toLongLong(), static_cast<qint64>(geteuid()));
}

TEST_F(SettingsTest, RulesComeInTheirOrder) {
    // Added out of order, so the order of insertion (2, 0, 1) differs from the expected one.
    for (int order : {2, 0, 1}) {
        auto* rule = insert("Rule");
        rule->setValue(u"order", order);
        rule->setValue(u"name", QString::number(order));
        settings->addToMany(u"rules", rule);
    }
    QStringList names;
    for (store::ManagedObject* rule : settings->rulesArray())
        names.append(rule->value(u"name").toString());
    EXPECT_EQ(names, (QStringList{"0", "1", "2"}));
    EXPECT_TRUE(settings->archiveRulesArray().isEmpty());
}

TEST_F(SettingsTest, EncryptionPasswordIsStoredScrambled) {
    EXPECT_FALSE(settings->encryptionPWCString().has_value());
    const QString password = QStringLiteral("s\u00e9cret pw");
    settings->setValue(u"encryptionPWData", auth::obfuscateString(password));
    // The stored bytes must differ from the plain UTF-8 text, while encryptionPWCString() gives
    // that text back. The accented letter shows that the result is UTF-8 and not Latin-1.
    EXPECT_NE(settings->value(u"encryptionPWData").toByteArray(), password.toUtf8());
    ASSERT_TRUE(settings->encryptionPWCString().has_value());
    EXPECT_EQ(*settings->encryptionPWCString(), password.toUtf8());
}
