// What a folder's listing and lookups say when an object is not as the root's form wants it, or
// can't be read.
#include "ConcreteFixture.h"
#include "core/codes/ErrorDomains.h"
#include "core/util/Error.h"
#include "support/Skip.h"

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <thread>

using namespace vorn;
using namespace vorn::test;

// "dst" is encrypted now and holds plain copies from before; "src" is plain now and holds
// encrypted copies from before. Each root finds a copy in its former form as such, and prefers
// the copy in its own form where both are there.
TEST_F(ConcreteFixture, ARootWhoseEncryptionWasSwitchedFindsCopiesInTheFormerFormAsSuch) {
    destination.encrypted = true;
    source.formerlyEncrypted = true;
    for (const char* root : {"dst", "src"}) {
        const QString folder = QString::fromLatin1(root) + QLatin1Char('/');
        dir.writeFile(folder + QStringLiteral("plain.txt"), "plain");
        dir.writeFile(folder + QStringLiteral("both.txt"), "plain");
        dir.writeFile(folder + QStringLiteral("both.txt.vornencrypted"), "ciphertext");
        dir.writeFile(folder + QStringLiteral("sealed.txt.vornencrypted"), "ciphertext");
        dir.makeFolder(folder + QStringLiteral("Album"));
    }
    // Both list each file once under its plain name.
    for (engine::ConcreteRoot* root : {&destination, &source}) {
        auto names = item(*root)->childrenNames();
        ASSERT_TRUE(names.ok());
        EXPECT_EQ(std::set<std::string>(names->begin(), names->end()),
                  (std::set<std::string>{"Album", "both.txt", "plain.txt", "sealed.txt"}));
    }
    // Only a file takes the suffix in a plain root.
    dir.makeFolder(QStringLiteral("src/Folder.vornencrypted"));
    dir.writeFile(QStringLiteral("dst/twice.txt.vornencrypted.vornencrypted"), "ciphertext");
    // A name that can't take the suffix has no encrypted copy: none, and no error.
    const std::string longName(250, 'n');
    struct Case {
        engine::ConcreteRoot* root;
        std::string name;
        const char* storedAs; // empty: nothing found
        bool inFormerForm;
    };
    const Case cases[] = {
        {&destination, "plain.txt", "plain.txt", true},
        {&destination, "both.txt", "both.txt.vornencrypted", false},
        {&destination, "sealed.txt", "sealed.txt.vornencrypted", false},
        {&destination, "Album", "Album", false},
        {&destination, "missing.txt", "", false},
        {&destination, longName, "", false},
        // A name with the suffix is stored with it twice; stored once, the file is the
        // encrypted copy of the name without it.
        {&destination, "sealed.txt.vornencrypted", "", false},
        {&destination, "both.txt.vornencrypted", "", false},
        {&destination, "twice.txt.vornencrypted", "twice.txt.vornencrypted.vornencrypted", false},
        {&source, "plain.txt", "plain.txt", false},
        {&source, "both.txt", "both.txt", false},
        {&source, "sealed.txt", "sealed.txt.vornencrypted", true},
        {&source, "Album", "Album", false},
        {&source, "Folder", "", false},
        {&source, "missing.txt", "", false},
        {&source, longName, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.root == &source ? "src/" : "dst/") + c.name);
        auto found = item(*c.root)->concreteChildNamed(c.name, false);
        ASSERT_TRUE(found.ok()) << found.error().toString().toStdString();
        if (!*c.storedAs) {
            EXPECT_EQ(*found, nullptr);
            continue;
        }
        ASSERT_NE(*found, nullptr);
        EXPECT_EQ((*found)->name(), c.storedAs);
        EXPECT_EQ((*found)->isInFormerForm(), c.inFormerForm);
        EXPECT_EQ((*found)->contentEncrypted(), c.root->encrypted != c.inFormerForm);
    }
    EXPECT_EQ(source.formerCopies.stillThere(source.descriptor(), source.path()),
              std::vector<std::string>{"sealed.txt.vornencrypted"});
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
