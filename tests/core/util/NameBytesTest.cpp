#include "core/util/NameBytes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <unistd.h>

using namespace vorn;

namespace {
QByteArray bytesOf(std::initializer_list<unsigned char> values) {
    QByteArray bytes;
    for (unsigned char v : values)
        bytes.append(static_cast<char>(v));
    return bytes;
}
} // namespace

TEST(NameBytes, ValidUtf8IsReadAsItsCharactersAndStrayBytesAsPrivateUseOnes) {
    const struct {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"", QString()},
        {"plain.txt", QStringLiteral("plain.txt")},
        {"caf\xc3\xa9", QStringLiteral("café")},
        {"\xf0\x9f\x93\x81 folder", QString::fromUtf8("\xf0\x9f\x93\x81 folder")},
        // Latin-1 "café": the lone 0xE9 is kept as U+F7E9.
        {"caf\xe9", QStringLiteral("caf") + QChar(0xF7E9)},
        // A cut-off sequence, then ASCII: the lead byte alone is escaped.
        {"a\xe2\x82z", QStringLiteral("a") + QChar(0xF7E2) + QChar(0xF782) + QStringLiteral("z")},
        // Overlong "/", an encoded surrogate and a value past U+10FFFF are not UTF-8.
        {bytesOf({0xC0, 0xAF}), QString(QChar(0xF7C0)) + QChar(0xF7AF)},
        {bytesOf({0xED, 0xA0, 0x80}), QString(QChar(0xF7ED)) + QChar(0xF7A0) + QChar(0xF780)},
        {bytesOf({0xF4, 0x90, 0x80, 0x80}),
         QString(QChar(0xF7F4)) + QChar(0xF790) + QChar(0xF780) + QChar(0xF780)},
        // A name that really holds U+F780 has that character's bytes escaped one by one.
        {bytesOf({0xEF, 0x9E, 0x80}), QString(QChar(0xF7EF)) + QChar(0xF79E) + QChar(0xF780)},
        // Private-use characters outside the escape range stay as they are.
        {bytesOf({0xEF, 0x9C, 0x80}), QString(QChar(0xF700))},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nameBytesToText(c.bytes), c.text) << c.bytes.toHex().constData();
        EXPECT_EQ(textToNameBytes(c.text), c.bytes) << c.bytes.toHex().constData();
    }
}

TEST(NameBytes, EveryByteStringComesBackUnchanged) {
    std::mt19937 random(20261212);
    std::uniform_int_distribution<int> length(0, 40);
    // Mostly high bytes, so that broken and valid sequences mix.
    std::uniform_int_distribution<int> byte(0x60, 0xFF);
    QString text;
    QByteArray back;
    for (int round = 0; round < 20000; ++round) {
        QByteArray bytes(length(random), Qt::Uninitialized);
        for (char& b : bytes)
            b = static_cast<char>(byte(random));
        nameBytesToText(bytes, text);
        textToNameBytes(text, back);
        ASSERT_EQ(back, bytes) << bytes.toHex().constData();
        ASSERT_EQ(nameBytesToText(back), text);
    }
}

TEST(NameBytes, AFileWithABrokenNameIsFoundAgainThroughItsText) {
    test::TempDir dir;
    const QByteArray folder = dir.path().toLocal8Bit();
    const QByteArray name = bytesOf({'r', 0xE9, 's', 'u', 'm', 0xE9, 0xFF});
    const int fd = ::open((folder + '/' + name).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);

    QString stored;
    DIR* listing = ::opendir(folder.constData());
    ASSERT_NE(listing, nullptr);
    while (const dirent* entry = ::readdir(listing))
        if (entry->d_name[0] != '.') stored = nameBytesToText(QByteArrayView(entry->d_name));
    ::closedir(listing);

    EXPECT_FALSE(stored.contains(QChar::ReplacementCharacter));
    const QByteArray path = textToNameBytes(dir.path() + QLatin1Char('/') + stored);
    EXPECT_EQ(::access(path.constData(), F_OK), 0);
}
