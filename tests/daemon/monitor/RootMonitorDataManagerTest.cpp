/*
 * Exercises the store that keeps one root's file changes: events are recorded in memory, saved to
 * an SQLite file named by a UUID, merged, handed to the engine as a copy and taken back. Most
 * tests build a manager with make(), record, save and compare with savedTree(), which opens the
 * file through a second manager, so that the check is of what reached the disk. The sqlite3
 * program and lstat give a view that doesn't depend on the code under test. Tests that change file
 * owners use bare numeric user IDs such as 4242 and run only as root.
 */
#include "daemon/monitor/RootMonitorDataManager.h"

#include "core/ipc/DaemonConnection.h"
#include "core/monitor/FSMonitorData.h"
#include "core/monitor/MonitorEvents.h"
#include "core/monitor/MonitorModel.h"
#include "core/monitor/RootInfo.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"
#include "core/util/InternalError.h"
#include "core/util/Paths.h"
#include "core/util/UniqueID.h"
#include "daemon/monitor/MonitorDataFolders.h"
#include "support/Skip.h"
#include "support/TempDir.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vorn;
using namespace vorn::daemon;
using namespace vorn::monitor;

namespace {

using Tree = QMap<QString, int>;

// Walks the subtree depth first and keys each node by its path from the top. The top keeps the
// path passed in, "", and its children take their bare names, so keys have no leading slash: "d",
// then "d/f5".
void collect(FSMonitorData* node, const QString& path, Tree& out) {
    out.insert(path, node->event());
    for (store::ManagedObject* o : node->toMany(u"children")) {
        auto* child = dynamic_cast<FSMonitorData*>(o);
        collect(child, path.isEmpty() ? child->name() : path + QLatin1Char('/') + child->name(),
                out);
    }
}

// Columns of a row come back joined by '|', and outer white space is trimmed. Only standard output
// is returned, so a failed statement shows as missing text in the comparison, not as an error.
QString sqlite(const QString& path, const QString& sql) {
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {path, sql});
    p.waitForFinished();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// lstat describes the name itself, so a link put in a file's place is seen as a link. The
// structure is zeroed first: a missing path reads as owner 0 and mode 0, so check the mode along
// with the owner.
struct stat statOf(const QString& path) {
    struct stat st {};
    ::lstat(path.toLocal8Bit().constData(), &st);
    return st;
}

// GoogleTest builds a new fixture for each test, so the temporary folder and the owning store in
// it are never shared. The root UUID is the same for all stores of a test; what tells them apart
// is the store UUID that make() draws.
struct RootMonitorDataManagerTest : ::testing::Test {
    void SetUp() override {
        owningStore = dir.writeFile(QStringLiteral("Vorn6Pro.vorndata"), "store");
    }

    // Each call creates another store under a new UUID, so two managers in one test have separate
    // files even for the same root path. A failure is reported with EXPECT, because ASSERT can't
    // be used in a function that returns a value; the caller then gets null.
    std::unique_ptr<RootMonitorDataManager> make(const QString& rootPath = QStringLiteral("/A/B")) {
        auto m =
            RootMonitorDataManager::open(newUniqueID(), kOwner, rootUUID, owningStore, rootPath);
        EXPECT_NE(m, nullptr);
        return m;
    }

    // The tree and mark as a fresh reader of the file sees them.
    Tree savedTree(const QString& storeUUID, bool* valid = nullptr) {
        // With only the UUID and owner given, open() takes an existing store and never creates
        // one. If it fails, the tree has no entries at all, unlike an empty store's single ""
        // entry, and the caller's valid flag stays as it was.
        auto m = RootMonitorDataManager::open(storeUUID, kOwner);
        if (!m) return {};
        if (valid) *valid = m->rootInfo()->validData();
        Tree out;
        collect(m->rootInfo()->monitorData(), QString(), out);
        return out;
    }

    vorn::test::TempDir dir;
    QString owningStore;
    const QString rootUUID = QStringLiteral("5C0F1E2A-8B7D-4E3C-9A1F-0D2B3C4E5F60");
    const uid_t kOwner = ::geteuid();
};

} // namespace

TEST_F(RootMonitorDataManagerTest, ANewStoreHoldsItsRootRecordAndAnEmptyTree) {
    auto m = make();
    ASSERT_TRUE(m);
    const QString path = m->storePath();
    EXPECT_EQ(path, daemonMonitorStorePath(m->storeUUID()).value());
    EXPECT_TRUE(QFile::exists(path));
    // The mask 07777 drops the file type but keeps the setuid, setgid and sticky bits, so the mode
    // must be exactly 0600 with none of those set.
    EXPECT_EQ(statOf(path).st_mode & 07777, 0600u);
    // The last column is the valid mark: a new store starts at 0 and becomes valid only later, by
    // setValidData() or by a merge.
    EXPECT_EQ(sqlite(path, QStringLiteral("SELECT rootUUID, rootPath, owningStorePath, validData "
                                          "FROM RootInfo;")),
              rootUUID + QStringLiteral("|/A/B|") + owningStore + QStringLiteral("|0"));
    // quote() prints an empty string as '' and a null as NULL, so this tells an empty name from
    // one never set. The single line ''|0|1 also shows that there is one node, with event 0 and no
    // parent.
    EXPECT_EQ(sqlite(path, QStringLiteral("SELECT quote(name), event, parent IS NULL FROM "
                                          "FSMonitorData;")),
              QStringLiteral("''|0|1"));
    // Starts as true so that the false checked below must have been read from the file.
    bool valid = true;
    EXPECT_EQ(savedTree(m->storeUUID(), &valid), Tree({{"", 0}}));
    EXPECT_FALSE(valid);
}

TEST_F(RootMonitorDataManagerTest, TheDaemonsStoreStaysRootsAndTheEnginesCopyIsTheOwners) {
    VORN_SKIP_UNLESS_ROOT();
    // The copy takes the group of the script store when that is the owner's.
    const struct {
        // The manager is opened for user 4242 in every case. In the first the script store is
        // 4242's, so the copy gets its group 4343. In the second it belongs to 4244, so group 4345
        // is not taken over and the copy gets group 0, as it does when the file is missing.
        const char* what;
        uid_t storeUser;
        gid_t storeGroup;
        bool storeThere;
        gid_t copyGroup;
    } cases[] = {
        {"the owner's script store", 4242, 4343, true, 4343},
        {"a script store of someone else", 4244, 4345, true, 0},
        {"no script store", 4242, 4343, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(::chown(owningStore.toLocal8Bit().constData(), c.storeUser, c.storeGroup), 0);
        auto m = RootMonitorDataManager::open(newUniqueID(), 4242, rootUUID,
                                              c.storeThere ? owningStore : dir.filePath("missing"),
                                              QStringLiteral("/A/B"));
        ASSERT_TRUE(m);
        // Saved before the hand-over, so that the copy has a record that can be looked for in it
        // below.
        m->recordEvent(kCreated, QStringLiteral("/A/B/x"));
        EXPECT_TRUE(m->save());
        struct stat st = statOf(m->storePath());
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_gid, 0u);
        EXPECT_EQ(st.st_mode & 07777, 0600u);

        // On success the result holds the size of the copy in bytes, compared below with what
        // lstat reports.
        Result<std::uint64_t> handed = m->handToEngine(4242);
        ASSERT_TRUE(handed.ok()) << handed.error().toString().toStdString();
        const QString copy =
            ipc::monitorDataStorePathForStoreUUID(m->storeUUID(), 4242).value();
        st = statOf(copy);
        EXPECT_EQ(st.st_uid, 4242u);
        EXPECT_EQ(st.st_gid, c.copyGroup);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(*handed, std::uint64_t(st.st_size));
        EXPECT_EQ(sqlite(copy, QStringLiteral("SELECT name FROM FSMonitorData WHERE event = 1;")),
                  QStringLiteral("x"));
        // Never over anything there.
        EXPECT_FALSE(m->handToEngine(4242).ok());
    }
}

TEST_F(RootMonitorDataManagerTest, OpeningAMissingStoreByItsUUIDAloneFails) {
    const QString uuid = newUniqueID();
    // The reason for a null result goes only to standard error, so it is captured here.
    // GetCapturedStderr() ends the capture, so it has to be called once for each CaptureStderr()
    // before another one starts.
    testing::internal::CaptureStderr();
    EXPECT_EQ(RootMonitorDataManager::open(uuid, kOwner), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "Tried to create a RootMonitorDataManager on a store that didn't exist without "
                  "enough info to create it"),
              std::string::npos);
    // The failed open must not leave an empty file behind, or the next open by this UUID would
    // find something there.
    EXPECT_FALSE(QFile::exists(daemonMonitorStorePath(uuid).value()));
    // An empty UUID is treated as a caller's mistake: it throws, where a missing store only gives
    // null.
    EXPECT_THROW(RootMonitorDataManager::open(QString(), kOwner), InternalErrorException);
}

TEST_F(RootMonitorDataManagerTest, RecordsOnlyInsideTheRootAndNeverTheDaemonsOwnFiles) {
    auto m = make();
    // An event on the root path itself lands on the top node, whose key is "".
    m->recordEvent(kModified, QStringLiteral("/A/B"));
    m->recordEvent(kCreated, QStringLiteral("/A/B/x/y"));
    m->recordEvent(kCreated, QStringLiteral("/A/BC/z")); // beside the root, not in it
    m->recordEvent(kCreated, QStringLiteral("/Elsewhere/z"));
    ASSERT_TRUE(m->save());
    // Modified is 3 and created is 1 in the tree. The node "x" had no event of its own and is
    // there with 0 only to carry "x/y"; the two paths outside the root leave no node.
    EXPECT_EQ(savedTree(m->storeUUID()), Tree({{"", 3}, {"x", 0}, {"x/y", 1}}));

    // With "/" as the root, the daemon's own writes lie inside the watched tree. Of the three
    // paths recorded here the first two are ignored, while "Known Stores" in the same support
    // folder is kept, so the exclusion is by path and not of the whole folder.
    auto whole = make(QStringLiteral("/"));
    const QString support = paths::systemSupportFolder();
    whole->recordEvent(kModified, support + QStringLiteral("/waketime.string"));
    whole->recordEvent(kModified, ipc::monitorDataFolder() + QStringLiteral("/") + m->storeUUID());
    whole->recordEvent(kModified, support + QStringLiteral("/Known Stores"));
    ASSERT_TRUE(whole->save());
    // Keys are relative to "/", so the leading slash is dropped. The default of -1 below tells a
    // missing node from one whose event is 0.
    const QString knownStores = (support + QStringLiteral("/Known Stores")).mid(1);
    EXPECT_EQ(savedTree(whole->storeUUID()).value(knownStores, -1), kModified);
    // A path with n slashes has n + 1 nodes, and the top adds one: "var/lib/vorn/Known Stores" has
    // 3 slashes and gives 5 entries. The exact size shows that the ignored events left not even a
    // folder node.
    EXPECT_EQ(savedTree(whole->storeUUID()).size(), knownStores.count(QLatin1Char('/')) + 2);
}

TEST_F(RootMonitorDataManagerTest, ARenameOntoAnExistingPathKeepsALaterDeletionVisible) {
    auto m = make();
    // The source counts as deleted, but the target must not count as created. A creation followed
    // by a deletion cancels out, so "doc", which may have been there before the rename, would
    // vanish from the tree without its deletion ever being seen.
    m->recordRename(QStringLiteral("/A/B/tmp123"), QStringLiteral("/A/B/doc"));
    m->recordEvent(kDeleted, QStringLiteral("/A/B/doc"));
    ASSERT_TRUE(m->save());
    EXPECT_EQ(savedTree(m->storeUUID()), Tree({{"", 0}, {"tmp123", 2}, {"doc", 2}}));
}

TEST_F(RootMonitorDataManagerTest, TheTreeLeavesMemoryAtASaveAndComesBackFromTheFile) {
    auto m = make();
    for (int i = 0; i < 100; ++i)
        m->recordEvent(kCreated, QStringLiteral("/A/B/d/f%1").arg(i));
    // From here on, events have to be combined with what was saved before: the two that follow
    // give the right result only if the earlier creations of f5 and f6 are still known.
    ASSERT_TRUE(m->save());
    m->recordEvent(kDeleted, QStringLiteral("/A/B/d/f5"));  // created, then deleted: gone
    m->recordEvent(kModified, QStringLiteral("/A/B/d/f6")); // stays created
    ASSERT_TRUE(m->save());
    const Tree saved = savedTree(m->storeUUID());
    // The files f0 to f99 without f5 are 99; the top and the folder "d" make 101.
    EXPECT_EQ(saved.size(), 2 + 99);
    EXPECT_FALSE(saved.contains(QStringLiteral("d/f5")));
    EXPECT_EQ(saved.value(QStringLiteral("d/f6")), kCreated);
    EXPECT_TRUE(m->save()); // nothing to save
}

TEST_F(RootMonitorDataManagerTest, ADeletedStoreIsNeverWrittenAgain) {
    auto m = make();
    // Left unsaved, so that the save below has something to write. An open SQLite file could still
    // be written to after its name is gone, and those changes would be lost unnoticed; save() must
    // report failure instead.
    m->recordEvent(kCreated, QStringLiteral("/A/B/x"));
    ASSERT_TRUE(QFile::remove(m->storePath()));
    EXPECT_FALSE(m->save());
    // Nor may the save bring the file back under its old name.
    EXPECT_FALSE(QFile::exists(m->storePath()));
    m.reset(); // its last save fails the same way
    SUCCEED();
}

TEST_F(RootMonitorDataManagerTest, AReplacedStoreFileIsNeitherWrittenNorHandedOver) {
    VORN_SKIP_UNLESS_ROOT();
    // User 4242 receives the copies below, so the script store is made theirs as well.
    ASSERT_EQ(::chown(owningStore.toLocal8Bit().constData(), 4242, 4343), 0);
    const QString victim = dir.writeFile(QStringLiteral("victim"), "root's own");
    // Set explicitly so that the mode compared at the end doesn't depend on the umask of the test
    // run.
    ASSERT_EQ(::chmod(victim.toLocal8Bit().constData(), 0644), 0);
    // The two links differ in what gives them away. A symbolic link is seen as such by lstat, but
    // a hard link is a plain file, here even root's own, so neither its type nor its owner shows
    // that it isn't the store.
    for (bool asLink : {true, false}) {
        SCOPED_TRACE(asLink ? "symbolic link" : "hard link");
        auto m = make();
        const QString uuid = m->storeUUID();
        m->recordEvent(kCreated, QStringLiteral("/A/B/x"));
        ASSERT_TRUE(QFile::remove(m->storePath()));
        const QByteArray target = victim.toLocal8Bit();
        const QByteArray store = m->storePath().toLocal8Bit();
        ASSERT_EQ(asLink ? ::symlink(target.constData(), store.constData())
                         : ::link(target.constData(), store.constData()),
                  0);
        // The unsaved event would be written here, into the victim, if the save went by name
        // alone.
        EXPECT_FALSE(m->save());
        // The engine's copy is of the store held open, never of what its name leads to now.
        ASSERT_TRUE(m->handToEngine(4242).ok());
        const QString copy = ipc::monitorDataStorePathForStoreUUID(uuid, 4242).value();
        // The victim holds plain text, so a row from RootInfo can come only from the store that
        // was created first.
        EXPECT_EQ(sqlite(copy, QStringLiteral("SELECT rootPath FROM RootInfo;")),
                  QStringLiteral("/A/B"));
        QFile::remove(copy);
        // Destroying the manager saves once more, so the victim is looked at only afterwards.
        m.reset();
        struct stat st = statOf(victim);
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_mode & 07777, 0644u);
        QFile victimFile(victim);
        ASSERT_TRUE(victimFile.open(QIODevice::ReadOnly));
        EXPECT_EQ(victimFile.readAll(), QByteArray("root's own"));
        // Nor is such a file opened as a store.
        EXPECT_EQ(RootMonitorDataManager::open(uuid, kOwner), nullptr);
        // Takes away the planted name and leaves the victim, so that the next round starts with
        // one link to it.
        QFile::remove(QString::fromLocal8Bit(store));
    }
}

TEST_F(RootMonitorDataManagerTest, MergingFoldsPrunesAndCarriesTheValidMark) {
    auto older = make();
    older->recordEvent(kCreated, QStringLiteral("/A/B/new"));
    older->recordEvent(kDeleted, QStringLiteral("/A/B/old"));
    older->recordEvent(kModified, QStringLiteral("/A/B/handled/x"));
    ASSERT_TRUE(older->save());
    // A run handled "handled/x" and completed.
    older->rootInfo()->monitorData()->childWithName(u"handled")->childWithName(u"x")->setEvent(0);
    // The mark is saved together with the cleared event, as the merge below has to carry over
    // both.
    older->rootInfo()->setValidData(true);
    ASSERT_TRUE(older->save());

    // These events are the later ones. Which store is merged into which matters, because the same
    // two events give different results in the other order.
    auto current = make();
    current->recordEvent(kModified, QStringLiteral("/A/B/new"));
    current->recordEvent(kCreated, QStringLiteral("/A/B/old"));
    ASSERT_TRUE(current->save());

    // Opened from the file, so that the merge works on what was saved and not on what the older
    // manager has in memory.
    auto handed = RootMonitorDataManager::open(older->storeUUID(), kOwner);
    ASSERT_TRUE(handed);
    current->mergeContentsFromDataManager(handed.get());
    ASSERT_TRUE(current->save());
    bool valid = false;
    // Older first, then current: "new" was created and then modified, so it stays created, 1.
    // "old" was deleted and then created, so it counts as modified, 3. "handled/x" has event 0 and
    // nothing below it, so it is pruned, and its folder with it.
    EXPECT_EQ(savedTree(current->storeUUID(), &valid), Tree({{"", 0}, {"new", 1}, {"old", 3}}));
    // The current store was not valid before; the mark came from the one merged into it.
    EXPECT_TRUE(valid);

    // An invalid store merged into a valid one leaves it valid.
    auto invalid = make();
    current->mergeContentsFromDataManager(invalid.get());
    ASSERT_TRUE(current->save());
    savedTree(current->storeUUID(), &valid);
    EXPECT_TRUE(valid);

    testing::internal::CaptureStderr();
    // A null manager is logged and skipped without a crash.
    current->mergeContentsFromDataManager(nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("No other manager given to merge with"),
              std::string::npos);
}

TEST_F(RootMonitorDataManagerTest, AStoreWithoutExactlyOneRootRecordIsNotOpened) {
    auto m = make();
    const QString uuid = m->storeUUID();
    const QString path = m->storePath();
    // Closed first, so that the manager has made its last save and the sqlite3 program is the only
    // one writing to the file.
    m.reset();
    sqlite(path,
           QStringLiteral("INSERT INTO RootInfo (_entity, rootUUID) VALUES ('RootInfo', 'x');"));
    // A null result alone could have other causes, so the identifier in the log is checked too.
    testing::internal::CaptureStderr();
    EXPECT_EQ(RootMonitorDataManager::open(uuid, kOwner), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("0DDAD4F0-2E10-48E9-AF1C-F089DEB3E1EC"),
              std::string::npos);
}

TEST_F(RootMonitorDataManagerTest, TheDaemonsStoresLieInARootOnlyFolderAndTheEnginesInTheOwners) {
    VORN_SKIP_UNLESS_ROOT();
    ASSERT_EQ(::chown(owningStore.toLocal8Bit().constData(), 4242, 4343), 0);
    // Three folders with different rules: the shared one is root's but open for others to pass
    // through, the daemon's is closed to all but root, and the user's is closed to all but user
    // 4242.
    const auto expectFoldersRight = [] {
        struct stat st = statOf(ipc::monitorDataFolder());
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_mode & 07777, 0755u);
        st = statOf(daemonMonitorDataFolder());
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        st = statOf(ipc::monitorDataUserFolder(4242));
        EXPECT_EQ(st.st_uid, 4242u);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
    };
    auto m = RootMonitorDataManager::open(newUniqueID(), 4242, rootUUID, owningStore,
                                          QStringLiteral("/A/B"));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->storePath(), daemonMonitorDataFolder() + QLatin1Char('/') + m->storeUUID());
    // Handed over before the folders are checked, because the check includes the owner's folder,
    // where the copy goes.
    ASSERT_TRUE(m->handToEngine(4242).ok());
    expectFoldersRight();

    // Folders put wrong (world-writable, someone else's) are put right at the next store.
    ASSERT_EQ(::chmod(ipc::monitorDataFolder().toLocal8Bit().constData(), 01777), 0);
    ASSERT_EQ(::chmod(daemonMonitorDataFolder().toLocal8Bit().constData(), 0777), 0);
    ASSERT_EQ(::chown(daemonMonitorDataFolder().toLocal8Bit().constData(), 4242, 4242), 0);
    ASSERT_EQ(::chown(ipc::monitorDataUserFolder(4242).toLocal8Bit().constData(), 4243, 4243), 0);
    // A new UUID is needed, because a hand-over fails where a copy of the same store already lies.
    auto again = RootMonitorDataManager::open(newUniqueID(), 4242, rootUUID, owningStore,
                                              QStringLiteral("/A/B"));
    ASSERT_TRUE(again);
    ASSERT_TRUE(again->handToEngine(4242).ok());
    expectFoldersRight();
}

TEST_F(RootMonitorDataManagerTest, AStoreFilePlantedByAnotherUserIsNotOpened) {
    VORN_SKIP_UNLESS_ROOT();
    // A genuine store of user 4242, then the same bytes planted by user 4243: in the daemon's
    // folder, and as the copy handed back in 4242's folder and in root's.
    ASSERT_EQ(::chown(owningStore.toLocal8Bit().constData(), 4242, 4343), 0);
    auto genuine = RootMonitorDataManager::open(newUniqueID(), 4242, rootUUID, owningStore,
                                                QStringLiteral("/A/B"));
    ASSERT_TRUE(genuine);
    const QString source = genuine->storePath();
    genuine.reset();
    // Shows that these bytes do open as a store under their own name and owner, so that the
    // refusals below are due to the planted file's owner and not to its contents.
    ASSERT_TRUE(RootMonitorDataManager::open(QFileInfo(source).fileName(), 4242));

    // The files are planted directly, without a hand-over, so the folders they go into have to
    // exist already.
    ASSERT_TRUE(prepareMonitorDataFolder(4242).ok());
    ASSERT_TRUE(prepareMonitorDataFolder(0).ok());
    // The folder decides the way in: a file in the daemon's folder is opened, one in a user's
    // folder is taken back. The last row is opened for root, and even there a file belonging to
    // 4243 must be refused.
    const struct {
        QString folder;
        uid_t openedFor;
        bool handedBack;
    } plantings[] = {
        {daemonMonitorDataFolder(), 4242, false},
        {ipc::monitorDataUserFolder(4242), 4242, true},
        {ipc::monitorDataUserFolder(0), 0, true},
    };
    for (const auto& planting : plantings) {
        SCOPED_TRACE(planting.folder.toStdString());
        const QString uuid = newUniqueID();
        const QString planted = planting.folder + QLatin1Char('/') + uuid;
        ASSERT_TRUE(QFile::copy(source, planted));
        ASSERT_EQ(::chown(planted.toLocal8Bit().constData(), 4243, 4243), 0);
        // Both ways in return the same kind of pointer, and null means refused.
        EXPECT_EQ(planting.handedBack
                      ? RootMonitorDataManager::takeBack(uuid, planting.openedFor, 1 << 20)
                      : RootMonitorDataManager::open(uuid, planting.openedFor),
                  nullptr);
        if (planting.handedBack) {
            // Gone from the owner's folder, and never in the daemon's.
            EXPECT_FALSE(QFile::exists(planted));
            EXPECT_FALSE(QFile::exists(daemonMonitorDataFolder() + QLatin1Char('/') + uuid));
        }
    }
}
