// The engine as the daemon starts it for a user's registered store: as root, told the user who
// registered the store. The user renames a link to someone else's store over theirs again and
// again while engines start, hoping one takes its user from the link and its script from their
// own store, or runs the other store's script for them.
#include "core/ipc/ExpectedStoreOwner.h"

#include "FreshAuthFile.h"
#include "ProgramStores.h"
#include "support/LinkSwapper.h"
#include "support/Programs.h"
#include "support/Skip.h"
#include "support/SystemUsers.h"
#include "support/TempDir.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <memory>

#include <gtest/gtest.h>

#include <cstdio>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vorn;
using vorn::test::kNobody;
using vorn::test::nativePath;

namespace {

constexpr int kMaxTries = 200;
constexpr int kMaxSeconds = 30;

// A script store of `owner` whose script "Photos" (of the given UUID) synchronises two folders.
void makeStore(const QString& path, const QString& uuid, const QStringList& folders, uid_t owner) {
    test::makeStoreWithRunScript(path, QStringLiteral("Photos"));
    {
        auto store = store::ObjectStore::open(path, model::scriptsModelWithClasses(),
                                              store::OpenMode::ReadWrite)
                         .value();
        auto context = store::ObjectContext::create(store).value();
        store::ManagedObject* script = context->fetch(QStringLiteral("RunScript")).value().first();
        script->setValue(u"uuid", uuid);
        test::addFolderRoots(*context, script, folders);
        ASSERT_TRUE(context->save().ok());
    }
    ASSERT_EQ(::chown(nativePath(path).constData(), owner, owner), 0);
}

qsizetype runRecords(const QString& storePath) {
    return test::readStore(storePath)->fetch(QStringLiteral("RunLog")).value().size();
}

struct Target {
    const char* whose;
    uid_t owner;
};

} // namespace

TEST(StoreSwapEngine, NoEngineTakesItsUserOrItsScriptFromALinkRenamedOverTheStore) {
    VORN_SKIP_UNLESS_ROOT();
    const passwd* other = ::getpwnam("daemon");
    if (!other) GTEST_SKIP() << "no second ordinary account (daemon) on this machine";
    const Target targets[] = {{"root's", 0}, {"another user's", other->pw_uid}};
    // The user has no right to run as root: an engine that acts as root reads the secret.
    const test::FreshAuthFile freshAuth;

    for (const Target& target : targets) {
        SCOPED_TRACE(target.whose);
        test::TempDir dir;
        ASSERT_EQ(::chmod(nativePath(dir.path()).constData(), 0755), 0);
        // Only root can read the secret; only its owner can write the other store's folders.
        const QString secret = dir.makeFolder(QStringLiteral("secret"));
        dir.writeFile(QStringLiteral("secret/secret.txt"), "root's\n");
        ASSERT_EQ(::chmod(nativePath(secret).constData(), 0700), 0);
        const QString theirs = dir.makeFolder(QStringLiteral("theirs"));
        const QString theirCopies = dir.makeFolder(QStringLiteral("their copies"));
        dir.writeFile(QStringLiteral("theirs/theirs.txt"), "theirs\n");
        for (const QString& folder : {theirs, theirCopies})
            ASSERT_EQ(::chown(nativePath(folder).constData(), target.owner, target.owner), 0);

        // The user's store: their script would copy the secret into their folder.
        const QString home = dir.makeFolder(QStringLiteral("home"));
        const QString copies = dir.makeFolder(QStringLiteral("home/copies"));
        for (const QString& folder : {home, copies})
            ASSERT_EQ(::chown(nativePath(folder).constData(), kNobody, kNobody), 0);
        const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        const QString store = home + QStringLiteral("/Vorn6Pro.vorndata");
        makeStore(store, uuid, {secret, copies}, kNobody);
        // The other store holds a script of the same UUID, which would fill their copies.
        const QString otherStore = dir.filePath(QStringLiteral("other.vorndata"));
        makeStore(otherStore, uuid, {theirs, theirCopies}, target.owner);

        auto swapper = std::make_unique<test::LinkSwapper>(store, otherStore, kNobody,
                                                           std::chrono::microseconds(200));
        ASSERT_TRUE(swapper->started());

        ToolOptions options;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1String(ipc::kExpectedStoreOwnerVariable),
                           QString::number(kNobody));
        options.environment = environment;
        options.timeoutMs = kMaxSeconds * 1000;
        int tries = 0;
        int refused = 0;
        const QDeadlineTimer deadline(kMaxSeconds * 1000);
        while (tries < kMaxTries && !deadline.hasExpired()) {
            const ToolResult run =
                test::runBuiltProgram(QStringLiteral("vorn-engine"), {store, uuid}, options);
            ++tries;
            if (run.exitCode != 0) {
                ++refused;
                EXPECT_TRUE(run.standardError.contains("Refused to run on the store"))
                    << run.standardError.toStdString();
            }
        }
        const int swaps = swapper->swaps();
        swapper.reset();

        EXPECT_GT(swaps, tries);
        EXPECT_GT(refused, 0);
        EXPECT_TRUE(QDir(copies).isEmpty()) << "a run read the secret as root";
        EXPECT_TRUE(QDir(theirCopies).isEmpty()) << "the other store's script ran";
        EXPECT_EQ(runRecords(otherStore), 0);
        // A run whose store was swapped away when it saved keeps no record.
        EXPECT_LE(runRecords(store), tries - refused);
    }
}
