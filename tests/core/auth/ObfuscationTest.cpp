#include "core/auth/Obfuscation.h"

#include <gtest/gtest.h>

using namespace vorn::auth;

TEST(Obfuscation, ScramblingTwiceGivesTheInputBack) {
    for (const QString& password :
         {QStringLiteral("a"), QStringLiteral("secret"), QStringLiteral("pässwörd ✓ 密码"),
          QStringLiteral("a much longer passphrase with spaces, 42 of them")}) {
        const QByteArray scrambled = obfuscateString(password);
        EXPECT_NE(scrambled, password.toUtf8());
        EXPECT_EQ(obfuscateData(scrambled), password.toUtf8());
        EXPECT_EQ(deobfuscateString(scrambled), password);
    }
}

TEST(Obfuscation, EmptyGivesEmptyAndNothingGivesNothing) {
    const QByteArray empty = obfuscateString(QString());
    EXPECT_TRUE(empty.isEmpty());
    const std::optional<QByteArray> emptyData = obfuscateData(QByteArray());
    ASSERT_TRUE(emptyData.has_value());
    EXPECT_TRUE(emptyData->isEmpty());
    EXPECT_EQ(deobfuscateString(QByteArray()), QString());
    EXPECT_FALSE(obfuscateData(std::nullopt).has_value());
    EXPECT_FALSE(deobfuscateString(std::nullopt).has_value());
}

TEST(Obfuscation, EverySeventhByteIsStoredUnchanged) {
    const QByteArray plain = "abcdefghijklmnopqrstu";
    const QByteArray scrambled = obfuscateString(QString::fromLatin1(plain));
    ASSERT_EQ(scrambled.size(), plain.size());
    for (qsizetype i = 0; i < plain.size(); ++i) {
        if (i % 7 == 6)
            EXPECT_EQ(scrambled[i], plain[i]) << i;
        else
            EXPECT_NE(scrambled[i], plain[i]) << i;
    }
}

// Stores written by any release must stay readable: the key never changes.
TEST(Obfuscation, KeyIsFixed) {
    EXPECT_EQ(obfuscateString(QStringLiteral("password")).toHex(), QByteArray("0136445019247215"));
}

TEST(Obfuscation, BytesThatAreNoUtf8TextGiveNothing) {
    EXPECT_FALSE(deobfuscateString(obfuscateData(QByteArray("\xff\xfe\xfd", 3))).has_value());
}
