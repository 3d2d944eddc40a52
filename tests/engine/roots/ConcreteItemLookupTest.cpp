// What a folder's listing and lookups say when an object is not as the root's form wants it, or
// can't be read.
#include "ConcreteFixture.h"
#include "core/codes/ErrorDomains.h"
#include "core/util/Error.h"
#include "support/Skip.h"

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

using namespace vorn;
using namespace vorn::test;

TEST_F(ConcreteFixture, AnEncryptedRootFindsAPlainCopyAsSuchAndPrefersTheEncryptedOne) {
    destination.encrypted = true;
    dir.writeFile(QStringLiteral("dst/plain.txt"), "left from before");
    dir.writeFile(QStringLiteral("dst/both.txt"), "left from before");
    dir.writeFile(QStringLiteral("dst/both.txt.vornencrypted"), "ciphertext");
    dir.writeFile(QStringLiteral("dst/sealed.txt.vornencrypted"), "ciphertext");
    dir.makeFolder(QStringLiteral("dst/Album"));
    // A name that can't take the suffix has no encrypted copy: none, and no error.
    const std::string longName(250, 'n');
    auto folder = item(destination);
    struct Case {
        std::string name;
        const char* storedAs; // empty: nothing found
        bool plain;
    };
    const Case cases[] = {
        {"plain.txt", "plain.txt", true},
        {"both.txt", "both.txt.vornencrypted", false},
        {"sealed.txt", "sealed.txt.vornencrypted", false},
        {"Album", "Album", false},
        {"missing.txt", "", false},
        {longName, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto found = folder->concreteChildNamed(c.name, false);
        ASSERT_TRUE(found.ok()) << found.error().toString().toStdString();
        if (!*c.storedAs) {
            EXPECT_EQ(*found, nullptr);
            continue;
        }
        ASSERT_NE(*found, nullptr);
        EXPECT_EQ((*found)->name(), c.storedAs);
        EXPECT_EQ((*found)->isPlainInEncryptedRoot(), c.plain);
        EXPECT_EQ((*found)->contentEncrypted(), !c.plain);
    }
}

TEST_F(ConcreteFixture, AnUnreadableFolderSaysPermissionDeniedAndOnlyAGoneOneVanished) {
    VORN_SKIP_UNLESS_ROOT();
    dir.makeFolder(QStringLiteral("src/locked"));
    dir.makeFolder(QStringLiteral("src/gone"));
    auto locked = item(source, "locked");
    auto gone = item(source, "gone");
    ASSERT_EQ(::chmod(QFile::encodeName(dir.filePath(QStringLiteral("src/locked"))).constData(), 0),
              0);
    ASSERT_EQ(::rmdir(QFile::encodeName(dir.filePath(QStringLiteral("src/gone"))).constData()), 0);

    // Listed as an ordinary user would list them (root reads any folder): only this thread
    // takes that user's rights to the files.
    std::optional<Error> lockedError;
    std::optional<Error> goneError;
    std::thread([&] {
        ::setfsuid(65534);
        ::setfsgid(65534);
        if (auto names = locked->childrenNames(); !names) lockedError = names.error();
        if (auto names = gone->childrenNames(); !names) goneError = names.error();
    }).join();
    ASSERT_TRUE(lockedError.has_value());
    EXPECT_EQ(lockedError->domain(), errorDomain::posix);
    EXPECT_EQ(lockedError->code(), EACCES);
    ASSERT_TRUE(goneError.has_value());
    EXPECT_NE(goneError->domain(), errorDomain::posix);
    EXPECT_EQ(goneError->code(), 7); // "Item vanished"
    ::chmod(QFile::encodeName(dir.filePath(QStringLiteral("src/locked"))).constData(), 0755);
}
