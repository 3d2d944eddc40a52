/*
 * Checks encrypted copies against the openssl command-line tool and then against their own way
 * back. The key is derived from the password by both sides and compared as hex; files are then
 * copied into a vault folder with CryptMode::Encrypt, compared with the tool's ciphertext, and
 * copied out again with CryptMode::Decrypt. The remaining tests cover what surrounds the data:
 * names, sizes, a wrong password, empty files, and the attributes that stay readable. The tool's
 * helpers return an empty value when it can't be run, so tests that need a key from it check for
 * that first.
 */
#include "engine/copier/EncryptedCopies.h"

#include "CopierTestSupport.h"
#include "FsTestSupport.h"
#include "core/fs/XattrNames.h"
#include "core/util/ToolRunner.h"
#include "engine/copier/CopyBuffers.h"
#include "engine/copier/ForkCopier.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace vorn;
using namespace vorn::copier;

namespace {
// The ö makes the encoding matter: it is two bytes in UTF-8 and one in Latin-1, and the two would
// derive different keys.
const QString kPassword = QStringLiteral("correct h\u00f6rse");

CopyOptions cryptOptions(CryptMode mode, const QString& password = kPassword) {
    CopyOptions options;
    options.cryptMode = mode;
    options.password = password.toStdString();
    // Tests that loop seal to the same name each round, so a later round has to replace the copy
    // an earlier one left.
    options.dupeAction = DupeAction::Replace;
    return options;
}

QString hex(const CopyKey& key) {
    // Two lowercase digits a byte and no separators, the form keyFromTool brings the tool's output
    // into.
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(key.data()), qsizetype(key.size())).toHex());
}

// The same key and cipher from the command-line tool of the crypto library.
QString keyFromTool(const QString& password) {
    Result<ToolResult> run = ToolRunner::run(
        QStringLiteral("openssl"),
        {QStringLiteral("kdf"), QStringLiteral("-keylen"), QStringLiteral("16"),
         QStringLiteral("-kdfopt"), QStringLiteral("digest:SHA1"), QStringLiteral("-kdfopt"),
         QStringLiteral("pass:") + password, QStringLiteral("-kdfopt"),
         QStringLiteral("salt:plumWick"), QStringLiteral("-kdfopt"), QStringLiteral("iter:1000"),
         QStringLiteral("PBKDF2")});
    if (!run || !run->succeeded()) return {};
    // The tool prints uppercase pairs with colons between them and a line break at the end:
    // "0A:1B" becomes "0a1b", and a 16-byte key becomes 32 digits.
    return QString::fromLatin1(run->standardOutput).trimmed().remove(QLatin1Char(':')).toLower();
}

// Given the key and the initialization vector outright, the tool derives nothing from a password
// and writes no salt header, so its output is bare ciphertext that can be compared byte for byte.
// The vector is 32 hex digits because an AES block is 16 bytes. Without an output file the result
// arrives on standard output.
QByteArray encryptWithTool(const QString& keyHex, const QString& plainFile) {
    Result<ToolResult> run = ToolRunner::run(
        QStringLiteral("openssl"),
        {QStringLiteral("enc"), QStringLiteral("-aes-128-cbc"), QStringLiteral("-K"), keyHex,
         QStringLiteral("-iv"), QString(32, QLatin1Char('0')), QStringLiteral("-in"), plainFile});
    if (!run || !run->succeeded()) return {};
    return run->standardOutput;
}
} // namespace

TEST(EncryptedCopies, NamesGainAndLoseTheSuffix) {
    EXPECT_EQ(encryptedName("report.pdf"), "report.pdf.vornencrypted");
    EXPECT_EQ(decryptedName("report.pdf.vornencrypted"), "report.pdf");
    // A name without the suffix comes back as it is rather than as an error.
    EXPECT_EQ(decryptedName("report.pdf"), "report.pdf");
    EXPECT_EQ(decryptedName(".vornencrypted"), ".vornencrypted"); // nothing would be left
}

TEST(EncryptedCopies, KeyIsPbkdf2WithHmacSha1OverTheUtf8Password) {
    const Result<CopyKey> key = deriveCopyKey(kPassword.toStdString());
    ASSERT_TRUE(key.ok());
    const QString expected = keyFromTool(kPassword);
    // Stops here when the tool is missing or fails, so that isn't reported as a wrong key.
    ASSERT_FALSE(expected.isEmpty()) << "the openssl tool could not derive the key";
    EXPECT_EQ(hex(key.value()), expected);
}

// Sizes around the padding block and around the copy buffer's chunk: a fork of exactly one chunk
// is a single last chunk, one byte more makes a second chunk of one byte.
TEST(EncryptedCopies, CiphertextIsWhatTheToolGivesAndDecryptsToTheOriginal) {
    test::TempDir dir;
    const QString plainFolder = dir.makeFolder(QStringLiteral("plain"));
    const QString vault = dir.makeFolder(QStringLiteral("vault"));
    const QString restored = dir.makeFolder(QStringLiteral("restored"));
    const QString keyHex = keyFromTool(kPassword);
    ASSERT_FALSE(keyHex.isEmpty());

    // Padding adds 1 to 16 bytes, so 12 bytes fill up to 16, while a full block of 16 gains a
    // whole block and becomes 32. An empty file is the exception and stays empty. The last row
    // ends at the same size as the one before it, since one byte over the chunk is padded by 15;
    // this relies on the chunk being a whole number of blocks.
    const struct {
        qsizetype plain;
        qsizetype encrypted;
    } cases[] = {{0, 0},
                 {1, 16},
                 {12, 16},
                 {15, 16},
                 {16, 32},
                 {17, 32},
                 {qsizetype(CopyBuffers::kChunkSize), qsizetype(CopyBuffers::kChunkSize) + 16},
                 {qsizetype(CopyBuffers::kChunkSize) + 1, qsizetype(CopyBuffers::kChunkSize) + 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plain);
        const QString name = QStringLiteral("file%1").arg(c.plain);
        const QByteArray original = test::patternBytes(c.plain, char(c.plain));
        const QString source = dir.writeFile(QStringLiteral("plain/") + name, original);
        const QString sealedName = QString::fromStdString(encryptedName(name.toStdString()));

        const auto sealed =
            test::copyInto(source, vault, sealedName, cryptOptions(CryptMode::Encrypt));
        ASSERT_TRUE(sealed.ok()) << sealed.error().toString().toStdString();
        const QByteArray ciphertext = test::readAll(vault + QLatin1Char('/') + sealedName);
        EXPECT_EQ(ciphertext.size(), c.encrypted);
        EXPECT_EQ(uint64_t(ciphertext.size()), encryptedSize(uint64_t(c.plain)));
        // The tool pads even empty input to one block, so its output can't be compared with an
        // empty copy.
        if (c.plain > 0) {
            // Compared inside EXPECT_TRUE, so a mismatch doesn't print a whole chunk of bytes.
            EXPECT_TRUE(ciphertext == encryptWithTool(keyHex, source));
        }

        // The decrypting copy starts from the path the encrypting one returned, so that value is
        // tested along with the contents.
        const auto opened = test::copyInto(QString::fromStdString(sealed.value()), restored, name,
                                           cryptOptions(CryptMode::Decrypt));
        ASSERT_TRUE(opened.ok()) << opened.error().toString().toStdString();
        EXPECT_TRUE(test::readAll(restored + QLatin1Char('/') + name) == original);
    }
}

// Wrong passwords are noticed at the last block's padding, after a whole chunk was written.
TEST(EncryptedCopies, WrongPasswordFailsAndLeavesNoFile) {
    test::TempDir dir;
    const QString vault = dir.makeFolder(QStringLiteral("vault"));
    const QString restored = dir.makeFolder(QStringLiteral("restored"));
    // 40 bytes become 48 and fit in one chunk. The larger size spills into a second chunk, so its
    // bad padding shows up only when there is already output to take back.
    for (const qsizetype size : {qsizetype(40), qsizetype(CopyBuffers::kChunkSize) + 100}) {
        SCOPED_TRACE(size);
        const QString source = dir.writeFile(QStringLiteral("secret"), test::patternBytes(size));
        ASSERT_TRUE(test::copyInto(source, vault, QStringLiteral("secret.vornencrypted"),
                                   cryptOptions(CryptMode::Encrypt))
                        .ok());

        testing::internal::CaptureStderr();
        const auto opened = test::copyInto(
            vault + QStringLiteral("/secret.vornencrypted"), restored, QStringLiteral("secret"),
            cryptOptions(CryptMode::Decrypt, QStringLiteral("wrong")));
        // The capture ends before the first assertion that can leave the test: gtest allows one
        // capture of stderr at a time, and the next round starts another.
        const std::string stderrText = testing::internal::GetCapturedStderr();
        ASSERT_FALSE(opened.ok());
        EXPECT_TRUE(isCopierError(opened.error(), kCryptFailedErr))
            << opened.error().toString().toStdString();
        EXPECT_NE(stderrText.find("cdsaStagedDecrypt: "), std::string::npos) << stderrText;
        // The whole folder is listed, so a partial file left under some other name fails the test
        // too.
        EXPECT_TRUE(test::folderNames(restored).isEmpty())
            << test::folderNames(restored).join(' ').toStdString();
    }
}

// With no ciphertext there is no padding to check, so a wrong password can't be noticed and the
// result is simply an empty file.
TEST(EncryptedCopies, EmptyFileDecryptsWithAnyPassword) {
    test::TempDir dir;
    const QString source = dir.writeFile(QStringLiteral("empty.vornencrypted"), {});
    const QString restored = dir.makeFolder(QStringLiteral("restored"));
    const auto opened =
        test::copyInto(source, restored, QStringLiteral("empty"),
                       cryptOptions(CryptMode::Decrypt, QStringLiteral("anything")));
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(test::readAll(restored + QStringLiteral("/empty")).size(), 0);
}

// Metadata and the resource fork travel as they are, an empty fork included; only the data is
// sealed.
TEST(EncryptedCopies, AttributesAndResourceForkStayPlain) {
    test::TempDir dir;
    VORN_SKIP_UNLESS_XATTRS(dir.path());
    const QString vault = dir.makeFolder(QStringLiteral("vault"));
    for (const QByteArray& fork : {QByteArray("resource bytes"), QByteArray()}) {
        SCOPED_TRACE(fork.size());
        const QString source = dir.writeFile(QStringLiteral("doc"), "twelve bytes");
        test::setXattr(source, fs::xattrName::kResourceFork.data(), fork);
        test::setXattr(source, "user.tag", "blue");
        // A mode set explicitly, so that the comparison below doesn't rest on whatever the umask
        // gave the source.
        chmod(test::native(source).c_str(), 0640);

        const auto sealed = test::copyInto(source, vault, QStringLiteral("doc.vornencrypted"),
                                           cryptOptions(CryptMode::Encrypt));
        ASSERT_TRUE(sealed.ok());
        const QString copy = QString::fromStdString(sealed.value());
        EXPECT_EQ(test::xattr(copy, fs::xattrName::kResourceFork.data()), fork);
        EXPECT_EQ(test::xattr(copy, "user.tag"), QByteArray("blue"));
        const fs::ItemAttributes before = test::capture(source);
        const fs::ItemAttributes after = test::capture(copy);
        EXPECT_EQ(after.mode(), before.mode());
        EXPECT_EQ(after.catalogInfo().contentModDate, before.catalogInfo().contentModDate);
        // The size is what differs from the source: "twelve bytes" is 12 bytes long and is padded
        // to one block of 16.
        EXPECT_EQ(after.catalogInfo().dataLogicalSize, 16u);
    }
}
