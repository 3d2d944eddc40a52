/*
 * Runs StoreRegistry on real SQLite stores in temporary folders, one for the users' stores and one
 * for the registry's own files. A typical test makes a store, registers its path, refreshes it and
 * then looks at the manager from storeForPath, the log and the count of change notifications.
 * Registration only records a path; a store is opened by its refresh, or by a new registry that
 * finds the path in the list kept in the system folder. Cases that need a file of another user run
 * only as root.
 */
#include "daemon/registry/StoreRegistry.h"
#include "daemon/userstores/StoreSnapshot.h"

#include "core/model/RunScript.h"
#include "core/model/ScriptsModel.h"
#include "core/store/ObjectStore.h"
#include "support/LogCapture.h"
#include "support/Skip.h"
#include "support/SystemUsers.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace vorn;
using namespace vorn::daemon;

namespace {

// A user's script store made as the application makes it, holding scripts of these names.
void writeStore(const QString& path, const QStringList& names) {
    // ReadWriteCreate makes a missing file but keeps an existing one, so writing Backup to a store
    // that holds Photos leaves both in it. A failed ASSERT leaves only this function: the test is
    // marked as failed, but its caller goes on.
    auto opened = store::ObjectStore::open(path, model::scriptsModelWithClasses(),
                                           store::OpenMode::ReadWriteCreate);
    ASSERT_TRUE(opened.ok()) << opened.error().toString().toStdString();
    auto context = store::ObjectContext::create(*opened);
    ASSERT_TRUE(context.ok());
    for (const QString& name : names)
        (*context)->insertAs<model::RunScript>(QStringLiteral("RunScript"))->setName(name);
    const Status saved = (*context)->save();
    ASSERT_TRUE(saved.ok()) << saved.error().toString().toStdString();
}

void runSql(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    // The error text belongs to the connection, so it has to be read before the close.
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

QStringList scriptNames(const std::shared_ptr<VornStoreManager>& manager) {
    QStringList names;
    // No manager gives an empty list and a failed fetch gives a marker, so a comparison with
    // expected names fails either way and its output tells the two apart. Names come back sorted,
    // so expected lists must be written in sorted order.
    if (!manager) return names;
    const auto scripts = manager->scripts();
    if (!scripts) return {QStringLiteral("<fetch failed>")};
    for (const model::Script* script : *scripts)
        names.append(script->name());
    names.sort();
    return names;
}

QStringList knownPaths(const StoreRegistry& registry) {
    QStringList paths;
    // A list that can't be read gives the same empty result as one without entries. The order of
    // the file is kept, because some tests compare it.
    if (auto known = registry.knownStores().read(); known.ok())
        for (const KnownStore& entry : *known)
            paths.append(entry.path);
    return paths;
}

// The two folders last for the whole test while the registry can be replaced, which is how a
// restart of the daemon is played through.
struct StoreRegistryTest : ::testing::Test {
    void SetUp() override { resetRegistry(); }

    // A registry as a freshly started daemon has it.
    void resetRegistry() {
        // The new registry is built before the assignment destroys the old one, so for a moment
        // both exist over the same folder.
        registry = std::make_unique<StoreRegistry>(system.path());
        registry->setStoresChangedHandler([this] { ++storesChanged; });
    }

    QString makeStore(const QString& folder, const QStringList& names) {
        // The file name is the same for each store, so the folder has to differ. Using a folder
        // twice would add scripts to the store already there.
        const QString path = users.makeFolder(folder) + QStringLiteral("/Vorn6Pro.vorndata");
        writeStore(path, names);
        return path;
    }

    test::TempDir users;
    // Declared before the registry, and so destroyed after it: the registry still has its folder
    // while it shuts down.
    test::TempDir system;
    std::unique_ptr<StoreRegistry> registry;
    // Counts on across registries, since resetRegistry doesn't set it back to zero.
    int storesChanged = 0;
    // The effective uid is the one that files made by the test belong to, so registering them
    // under it passes the owner check.
    const uid_t me = ::geteuid();
};

} // namespace

TEST_F(StoreRegistryTest, TwoRegisteredStoresAreBothReadAtTheNextStart) {
    const QString first = makeStore(QStringLiteral("ann"), {QStringLiteral("Photos")});
    const QString second =
        makeStore(QStringLiteral("bob"), {QStringLiteral("Mail"), QStringLiteral("Music")});
    ASSERT_EQ(registry->stores().size(), 0);
    registry->registerStoreLocation(first, me);
    registry->registerStoreLocation(second, me);
    // Registration alone opens nothing.
    EXPECT_EQ(registry->stores().size(), 0);

    resetRegistry();
    EXPECT_EQ(registry->stores().size(), 2);
    EXPECT_EQ(scriptNames(registry->storeForPath(first)), QStringList{QStringLiteral("Photos")});
    EXPECT_EQ(scriptNames(registry->storeForPath(second)),
              (QStringList{QStringLiteral("Mail"), QStringLiteral("Music")}));
    EXPECT_EQ(registry->storeForPath(first)->owner(), me);
}

TEST_F(StoreRegistryTest, BatchScriptsAreAmongTheScriptsOfAStore) {
    const QString path = makeStore(QStringLiteral("ann"), {QStringLiteral("Photos")});
    {
        // The inner scope lets go of the store and its context before the registry reads the file.
        auto opened = store::ObjectStore::open(path, model::scriptsModelWithClasses(),
                                               store::OpenMode::ReadWrite);
        ASSERT_TRUE(opened.ok());
        auto context = store::ObjectContext::create(*opened);
        ASSERT_TRUE(context.ok());
        (*context)
            ->insertAs<model::Script>(QStringLiteral("BatchScript"))
            ->setName(QStringLiteral("Nightly"));
        ASSERT_TRUE((*context)->save().ok());
    }
    registry->registerStoreLocation(path, me);
    registry->refreshStoreAtPath(path);
    // The store holds one script of each kind, a RunScript from makeStore and the BatchScript
    // added above, and the manager has to return both.
    EXPECT_EQ(scriptNames(registry->storeForPath(path)),
              (QStringList{QStringLiteral("Nightly"), QStringLiteral("Photos")}));
}

TEST_F(StoreRegistryTest, AStoreChangedOnDiskIsReadAgainOnlyAfterItsRefresh) {
    const QString path = makeStore(QStringLiteral("ann"), {QStringLiteral("Photos")});
    registry->registerStoreLocation(path, me);
    registry->refreshStoreAtPath(path);
    // This shared pointer keeps the first manager alive after the registry has replaced it.
    const std::shared_ptr<VornStoreManager> before = registry->storeForPath(path);
    ASSERT_NE(before, nullptr);
    // The one notification comes from the refresh; registering the path gives none.
    EXPECT_EQ(storesChanged, 1);

    writeStore(path, {QStringLiteral("Backup")});
    // The file now holds Backup too, but the registry still answers from what it read at the last
    // refresh.
    EXPECT_EQ(scriptNames(registry->storeForPath(path)), QStringList{QStringLiteral("Photos")});

    registry->refreshStoreAtPath(path);
    EXPECT_EQ(scriptNames(registry->storeForPath(path)),
              (QStringList{QStringLiteral("Backup"), QStringLiteral("Photos")}));
    EXPECT_EQ(storesChanged, 2);
    // A pass that took the old store before the refresh still reads it.
    EXPECT_EQ(scriptNames(before), QStringList{QStringLiteral("Photos")});
}

TEST_F(StoreRegistryTest, KnownStoresKeepsEachPathOnceAsWrittenInTheOrderOfRegistration) {
    const QString first = makeStore(QStringLiteral("ann"), {QStringLiteral("Photos")});
    const QString second = makeStore(QStringLiteral("bob"), {QStringLiteral("Mail")});
    const QString link = users.filePath(QStringLiteral("link.vorndata"));
    ASSERT_TRUE(QFile::link(first, link));

    registry->registerStoreLocation(second, me);
    registry->registerStoreLocation(first, me);
    registry->registerStoreLocation(second, me);
    registry->registerStoreLocation(link, me);

    // Four registrations leave three entries. The repeat of second neither adds one nor moves it,
    // and the link is kept as a path of its own although it leads to first.
    EXPECT_EQ(knownPaths(*registry), (QStringList{second, first, link}));
    QFile file(registry->knownStores().storesFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A binary property list begins with these eight bytes.
    EXPECT_TRUE(file.readAll().startsWith("bplist00"));
    // Written through temporaries that are gone once renamed.
    EXPECT_EQ(QDir(system.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("Known Store Owners"), QStringLiteral("Known Stores")}));

    // The path through the link and the path itself share one opened store.
    resetRegistry();
    EXPECT_EQ(registry->stores().size(), 2);
    EXPECT_EQ(registry->storeForPath(link), registry->storeForPath(first));
}

TEST_F(StoreRegistryTest, RegistrationIsRefusedUnlessThePathLeadsToTheCallersOwnRegularFile) {
    // make sets up the file and returns the path to register. needsRoot marks the cases that give
    // a file away or make a device node, which an ordinary user may not do.
    struct Case {
        const char* what;
        bool needsRoot;
        std::function<QString(StoreRegistryTest&)> make;
    };
    const Case cases[] = {
        {"another user's store", true,
         [](StoreRegistryTest& t) {
             const QString path = t.makeStore(QStringLiteral("other"), {QStringLiteral("X")});
             // A group of -1 leaves the group as it is, so only the owner changes.
             EXPECT_EQ(::chown(test::nativePath(path).constData(), test::kNobody, -1), 0);
             return path;
         }},
        {"a link to another user's store", true,
         [](StoreRegistryTest& t) {
             const QString path = t.makeStore(QStringLiteral("other2"), {QStringLiteral("X")});
             EXPECT_EQ(::chown(test::nativePath(path).constData(), test::kNobody, -1), 0);
             const QString link = t.users.filePath(QStringLiteral("mine.vorndata"));
             // The link belongs to the caller and only its target doesn't, so the owner has to be
             // taken from the file at the end of the link.
             EXPECT_TRUE(QFile::link(path, link));
             return link;
         }},
        {"a FIFO", false,
         [](StoreRegistryTest& t) {
             const QString path = t.users.filePath(QStringLiteral("fifo.vorndata"));
             // Opening a FIFO for reading normally blocks until a writer comes. None comes here,
             // so a registration that simply opened the path would hang.
             EXPECT_EQ(::mkfifo(test::nativePath(path).constData(), 0600), 0);
             return path;
         }},
        {"a folder", false,
         [](StoreRegistryTest& t) { return t.users.makeFolder(QStringLiteral("f.vorndata")); }},
        {"a device of the caller's", true,
         [](StoreRegistryTest& t) {
             const QString path = t.users.filePath(QStringLiteral("device.vorndata"));
             // The node has the right owner, so it can only be refused for its type.
             EXPECT_EQ(::mknod(test::nativePath(path).constData(), S_IFCHR | 0600,
                               ::makedev(1, 3)),
                       0);
             return path;
         }},
        {"nothing", false,
         [](StoreRegistryTest& t) { return t.users.filePath(QStringLiteral("none.vorndata")); }},
        {"a relative path", false,
         [](StoreRegistryTest&) { return QStringLiteral("Vorn6Pro.vorndata"); }},
        {"a path that goes on after a NUL", false,
         [](StoreRegistryTest& t) {
             // The part before the NUL is a real store of the caller's. System calls end a path at
             // the NUL, so a check of the file alone would look at that store while the longer
             // string went into the list.
             return t.makeStore(QStringLiteral("nul"), {QStringLiteral("X")}) + QChar(0) +
                    QStringLiteral("/more");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && ::geteuid() != 0) continue;
        const QString path = c.make(*this);
        test::LogCapture log;
        registry->registerStoreLocation(path, me);
        EXPECT_FALSE(knownPaths(*registry).contains(path));
        // The log shows a path up to a NUL in it.
        const QString shown = path.section(QChar(0), 0, 0);
        EXPECT_TRUE(log.text().contains(QStringLiteral("Refused to register the store ") + shown))
            << log.text().toStdString();
    }
}

TEST_F(StoreRegistryTest, AUserRegistersABoundedNumberOfStores) {
    QStringList paths;
    // The loop includes the limit itself and so makes one store too many: a limit of 3 would give
    // four. They can be empty, as registration doesn't depend on the scripts inside.
    for (qsizetype i = 0; i <= StoreRegistry::kMaxStoresPerOwner; ++i)
        paths.append(makeStore(QStringLiteral("store%1").arg(i), {}));
    for (const QString& path : paths)
        registry->registerStoreLocation(path, me);
    // Only the last path is missing, so a surplus store is turned away and doesn't push out an
    // earlier one.
    EXPECT_EQ(knownPaths(*registry), paths.mid(0, StoreRegistry::kMaxStoresPerOwner));
    // Registering one of them again is no new registration.
    test::LogCapture log;
    // The user is at the limit here, so counting before looking for the path in the list would
    // refuse it.
    registry->registerStoreLocation(paths.first(), me);
    EXPECT_FALSE(log.text().contains(QStringLiteral("Refused")));
}

TEST_F(StoreRegistryTest, AStoreNoLongerTheOwnersRegularFileIsDroppedAtItsRefresh) {
    struct Case {
        const char* what;
        bool needsRoot;
        // Applied to a store that has already been registered and read, so the check made at
        // registration can't catch the change. The size case goes one byte past kMaxStoreBytes,
        // the smallest size that is too large.
        std::function<void(StoreRegistryTest&, const QString&)> change;
    };
    const Case cases[] = {
        {"a FIFO in its place", false,
         [](StoreRegistryTest&, const QString& path) {
             QFile::remove(path);
             EXPECT_EQ(::mkfifo(test::nativePath(path).constData(), 0600), 0);
         }},
        {"a folder in its place", false,
         [](StoreRegistryTest&, const QString& path) {
             QFile::remove(path);
             EXPECT_TRUE(QDir().mkdir(path));
         }},
        {"grown past what the daemon reads", false,
         [](StoreRegistryTest&, const QString& path) {
             // Sparse: it costs the test no disk, and the daemon must not copy it.
             EXPECT_TRUE(QFile::resize(path, qint64(kMaxStoreBytes) + 1));
         }},
        {"given to another user", true,
         [](StoreRegistryTest&, const QString& path) {
             EXPECT_EQ(::chown(test::nativePath(path).constData(), test::kNobody, -1), 0);
         }},
    };
    int folder = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && ::geteuid() != 0) continue;
        // A new folder for each case, since the change leaves the previous path unusable.
        const QString path =
            makeStore(QStringLiteral("user%1").arg(++folder), {QStringLiteral("Photos")});
        registry->registerStoreLocation(path, me);
        registry->refreshStoreAtPath(path);
        ASSERT_NE(registry->storeForPath(path), nullptr);

        c.change(*this, path);
        // The count runs on from case to case, so it is taken right before the refresh. Losing a
        // store is a change as well and must add exactly one.
        const int wakes = storesChanged;
        test::LogCapture log;
        registry->refreshStoreAtPath(path);
        EXPECT_EQ(registry->storeForPath(path), nullptr);
        EXPECT_TRUE(log.text().contains(QStringLiteral("Couldn't create a manager from ") + path));
        EXPECT_EQ(storesChanged, wakes + 1);
    }
}

TEST_F(StoreRegistryTest, AStoreSwappedForALinkToAnotherUsersStoreIsNotRead) {
    VORN_SKIP_UNLESS_ROOT();
    const QString mine = makeStore(QStringLiteral("ann"), {QStringLiteral("Photos")});
    const QString theirs = makeStore(QStringLiteral("bob"), {QStringLiteral("Secret")});
    ASSERT_EQ(::chown(test::nativePath(theirs).constData(), test::kNobody, -1), 0);
    // At this moment the path still leads to the caller's own regular file, so it gets into the
    // list.
    registry->registerStoreLocation(mine, me);

    QFile::remove(mine);
    ASSERT_TRUE(QFile::link(theirs, mine));
    registry->refreshStoreAtPath(mine);
    // Both ways of reading are tried: the refresh of the path above, and the opening of the listed
    // stores by a new registry. Root may read the other user's file, so file permissions wouldn't
    // stop either of them.
    resetRegistry();
    for (const auto& manager : registry->stores())
        EXPECT_NE(scriptNames(manager), QStringList{QStringLiteral("Secret")});
    EXPECT_EQ(registry->storeForPath(mine), nullptr);
}

TEST_F(StoreRegistryTest, OnlyTheCurrentStoreVersionIsRead) {
    struct Case {
        const char* what;
        const char* sql;
    };
    const Case cases[] = {
        {"no version (taken as Scripts_v0)",
         "DELETE FROM vorn_metadata WHERE key = 'VornStoreVersion'"},
        {"an older version", "UPDATE vorn_metadata SET value = 'Scripts_v6' WHERE key = "
                             "'VornStoreVersion'"},
    };
    int folder = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path =
            makeStore(QStringLiteral("user%1").arg(++folder), {QStringLiteral("Photos")});
        // Only the version entry is touched and the scripts stay intact, so the version alone
        // decides. Registration doesn't look at it; the refresh is what turns the store down.
        runSql(path, c.sql);
        registry->registerStoreLocation(path, me);
        test::LogCapture log;
        registry->refreshStoreAtPath(path);
        EXPECT_EQ(registry->storeForPath(path), nullptr);
        EXPECT_TRUE(log.text().contains(QStringLiteral(
            "VornStoreManager: vornd doesn't understand this version of the file format")));
    }
}

TEST_F(StoreRegistryTest, RefreshingAnUnregisteredPathLeavesTheSchedulerAsleep) {
    // A sound store of the caller's, so nothing but the missing registration keeps it from being
    // opened.
    const QString path = makeStore(QStringLiteral("ann"), {QStringLiteral("Photos")});
    // Gives the log message below a registered path to list.
    const QString registered = makeStore(QStringLiteral("bob"), {QStringLiteral("Mail")});
    registry->registerStoreLocation(registered, me);
    test::LogCapture log;
    registry->refreshStoreAtPath(path);
    EXPECT_EQ(registry->storeForPath(path), nullptr);
    EXPECT_EQ(storesChanged, 0);
    EXPECT_TRUE(
        log.text().contains(QStringLiteral("%1 isn't a registered store (registered stores: (%2))")
                                .arg(path, registered)))
        << log.text().toStdString();
}

TEST_F(StoreRegistryTest, RefreshingADeletedStoreDropsItAndStillWakesTheScheduler) {
    const QString path = makeStore(QStringLiteral("ann"), {QStringLiteral("Photos")});
    registry->registerStoreLocation(path, me);
    registry->refreshStoreAtPath(path);
    ASSERT_NE(registry->storeForPath(path), nullptr);

    QFile::remove(path);
    test::LogCapture log;
    registry->refreshStoreAtPath(path);
    EXPECT_EQ(registry->storeForPath(path), nullptr);
    // One call for the first load and one for the refresh that found the file gone.
    EXPECT_EQ(storesChanged, 2);
    EXPECT_TRUE(
        log.text().contains(QStringLiteral("VornStoreManager: store didn't exist: ") + path));
    EXPECT_TRUE(log.text().contains(QStringLiteral("Couldn't create a manager from ") + path));
    // This line is logged even though no store was opened, so it marks the end of a refresh and
    // not its success.
    EXPECT_TRUE(log.text().contains(QStringLiteral("Reloaded store from ") + path));
}

TEST_F(StoreRegistryTest, AStoreInTheMiddleOfAWriteIsReadAsLastCommitted) {
    const QString path = makeStore(QStringLiteral("ann"), {QStringLiteral("Photos")});
    registry->registerStoreLocation(path, me);

    // The application, another process, is writing: its journal exists and it holds the
    // reserved lock until it is told to roll back.
    QProcess writer;
    // The test needs the sqlite3 command. A second connection in this process wouldn't do, because
    // SQLite's locks on Unix are record locks, which don't conflict within one process.
    writer.start(QStringLiteral("sqlite3"), {path});
    ASSERT_TRUE(writer.waitForStarted());
    // BEGIN IMMEDIATE takes the lock and the changes start the journal. The SELECT prints its word
    // only after them, which tells the test that the transaction is open.
    writer.write("BEGIN IMMEDIATE; CREATE TABLE scratch(x); INSERT INTO scratch VALUES (1);\n"
                 "SELECT 'writing';\n");
    while (!writer.readAllStandardOutput().contains("writing"))
        ASSERT_TRUE(writer.waitForReadyRead(10'000));
    // Without a journal the refresh would meet an ordinary idle store, and the test would show
    // nothing.
    ASSERT_TRUE(QFile::exists(path + QStringLiteral("-journal")));

    registry->refreshStoreAtPath(path);
    EXPECT_EQ(scriptNames(registry->storeForPath(path)), QStringList{QStringLiteral("Photos")});
    writer.write("ROLLBACK;\n.quit\n");
    // The end of input lets the shell finish, so the wait below doesn't run into its time limit.
    writer.closeWriteChannel();
    EXPECT_TRUE(writer.waitForFinished(10'000));
}

TEST_F(StoreRegistryTest, AStoreWhoseLastWriteWasCutShortWaitsForItsOwner) {
    const QString path = makeStore(QStringLiteral("ann"), {QStringLiteral("Photos")});
    registry->registerStoreLocation(path, me);
    // A journal that no writer holds: the owner's next opening rolls it back.
    QFile journal(path + QStringLiteral("-journal"));
    ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
    // Unlike in the test before, no process holds a lock on the store. A journal left behind like
    // this means the file may contain half a transaction, so its contents can't be taken as last
    // committed.
    journal.write(QByteArray(512, 'j'));
    // QFile buffers what is written, so closing makes sure the journal has its bytes before the
    // refresh looks at it.
    journal.close();

    test::LogCapture log;
    registry->refreshStoreAtPath(path);
    EXPECT_EQ(registry->storeForPath(path), nullptr);
    EXPECT_TRUE(log.text().contains(QStringLiteral("has a write cut short")));

    // Removing the journal stands for the owner's rollback. The failed refresh left the
    // registration in place, so another refresh is enough to open the store.
    QFile::remove(path + QStringLiteral("-journal"));
    registry->refreshStoreAtPath(path);
    EXPECT_NE(registry->storeForPath(path), nullptr);
}

TEST_F(StoreRegistryTest, CopiesOfTheStoresLiveOnlyAsLongAsTheirManagers) {
    const QString path = makeStore(QStringLiteral("ann"), {QStringLiteral("Photos")});
    registry->registerStoreLocation(path, me);
    registry->refreshStoreAtPath(path);
    const QDir copies(system.filePath(QStringLiteral("Store Copies")));
    EXPECT_EQ(copies.entryList(QDir::Files).size(), 1);
    struct stat status {};
    ASSERT_EQ(::stat(test::nativePath(copies.path()).constData(), &status), 0);
    // The mask also takes in the set-id and sticky bits, so the mode has to be exactly 0700: only
    // the owner may list or enter the folder of copies.
    EXPECT_EQ(status.st_mode & 07777, 0700u);

    registry->refreshStoreAtPath(path);
    // The refresh made a new manager with its own copy. The old manager's copy has to go with it,
    // or there would be two files.
    EXPECT_EQ(copies.entryList(QDir::Files).size(), 1);
    // The test keeps no manager of its own, so this drops the last reference. A shared pointer
    // held here would keep its copy on disk.
    registry.reset();
    EXPECT_EQ(copies.entryList(QDir::Files).size(), 0);
}

TEST_F(StoreRegistryTest, AKnownStoresFileThatIsNoListOfPathsOpensNothing) {
    const QString path = makeStore(QStringLiteral("ann"), {QStringLiteral("Photos")});
    for (const QByteArray& contents :
         {QByteArray("not a property list"), QByteArray::fromHex("62706c6973743030")}) {
        SCOPED_TRACE(contents.toStdString());
        // Written before resetRegistry, so that the new registry finds these contents as its list.
        system.writeFile(QStringLiteral("Known Stores"), contents);
        resetRegistry();
        test::LogCapture log;
        EXPECT_TRUE(registry->stores().isEmpty());
        // A list that can't be read counts as having no paths, so this refresh opens nothing and
        // doesn't call the handler.
        registry->refreshStoreAtPath(path);
        EXPECT_EQ(registry->storeForPath(path), nullptr);
        EXPECT_EQ(storesChanged, 0);
        EXPECT_TRUE(log.text().contains(QStringLiteral("Couldn't open storesPathsArray")));
    }
}

TEST_F(StoreRegistryTest, TheCopiesOfAUsersStoresStayWithinTheirShare) {
    // Three stores of the same size, and a share in which two fit, and a new copy of either,
    // but not a third.
    QStringList paths;
    // A name of 600 * 1024 = 614,400 characters makes up most of each file, so the three sizes are
    // alike and far above that of an empty store.
    for (int i = 0; i < 3; ++i)
        paths.append(makeStore(QStringLiteral("user%1").arg(i), {QString(600 << 10, u'n')}));
    // Multiplying before dividing gives two and a half sizes, where 5 / 2 by itself would be cut
    // to 2. With stores of 1,000,000 bytes the share is 2,500,000: two copies take 2,000,000 and a
    // third would need 3,000,000. The folders differ, but the stores are all registered to one uid
    // and so draw on one share.
    registry = std::make_unique<StoreRegistry>(system.path(), QFileInfo(paths[0]).size() * 5 / 2);
    for (const QString& path : paths)
        registry->registerStoreLocation(path, me);
    for (const QString& path : paths.mid(0, 2)) {
        test::LogCapture log;
        registry->refreshStoreAtPath(path);
        ASSERT_NE(registry->storeForPath(path), nullptr) << log.text().toStdString();
        // Expected after both refreshes, so the message already comes with the first copy, at two
        // fifths of the share.
        EXPECT_TRUE(log.text().contains(
            QStringLiteral("The copies of the stores of uid %1 take ").arg(me)));
    }
    // Two copies are held at this point. If the old copy of this store counted along with its new
    // one, the sum would be three sizes and the refresh would be refused.
    registry->refreshStoreAtPath(paths[0]);
    EXPECT_NE(registry->storeForPath(paths[0]), nullptr);

    test::LogCapture log;
    registry->refreshStoreAtPath(paths[2]);
    EXPECT_EQ(registry->storeForPath(paths[2]), nullptr);
    EXPECT_TRUE(log.text().contains(QStringLiteral("no room for"))) << log.text().toStdString();

    // Once one of the others is gone, it fits.
    QFile::remove(paths[0]);
    // Deleting the file changes nothing in the registry by itself. This refresh drops the manager
    // and its copy, and so has to come before that of paths[2] to make room for it.
    registry->refreshStoreAtPath(paths[0]);
    registry->refreshStoreAtPath(paths[2]);
    EXPECT_NE(registry->storeForPath(paths[2]), nullptr);
}
