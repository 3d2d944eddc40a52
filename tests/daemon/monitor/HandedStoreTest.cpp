// The copies through which a monitor-data store goes to an engine and comes back, and what the
// store's owner may have put in the place of the copy handed to them.
#include "daemon/monitor/RootMonitorDataManager.h"

#include "MonitorTestSupport.h"
#include "core/ipc/DaemonConnection.h"
#include "core/monitor/MonitorEvents.h"
#include "core/monitor/RootInfo.h"
#include "core/util/UniqueID.h"
#include "daemon/monitor/MonitorDataFolders.h"
#include "support/HotJournal.h"
#include "support/LogCapture.h"
#include "support/Skip.h"
#include "support/SystemUsers.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vorn;
using namespace vorn::daemon;
using test::MonitorTree;

namespace {

// The encoded bytes live only as long as the returned array, so callers take constData() inside
// the very call that uses it.
QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

struct HandedStoreTest : ::testing::Test {
    void SetUp() override {
        owningStore = dir.writeFile(QStringLiteral("Vorn6Pro.vorndata"), "store");
    }

    // A daemon's store holding the change "x", handed to the owner's engine: its UUID.
    QString handOne() {
        auto m = RootMonitorDataManager::open(newUniqueID(), owner, rootUUID, owningStore,
                                              QStringLiteral("/A/B"));
        // Non-fatal, because gtest's ASSERT macros can't return from a function that yields a
        // value; callers get an empty UUID if the store didn't open.
        EXPECT_TRUE(m);
        if (!m) return {};
        // The event path is absolute but the tree is relative to the root: /A/B/x under /A/B comes
        // out as "x".
        m->recordEvent(monitor::kCreated, QStringLiteral("/A/B/x"));
        EXPECT_TRUE(m->save());
        Result<std::uint64_t> size = m->handToEngine(owner);
        EXPECT_TRUE(size.ok()) << size.error().toString().toStdString();
        handedBytes = size.ok() ? *size : 0;
        // The engine's copy is the store now.
        const QString uuid = m->storeUUID();
        // With the daemon's own file gone, takeBack can get the content only from the handed copy.
        EXPECT_TRUE(QFile::remove(m->storePath()));
        return uuid;
    }
    QString handedPath(const QString& uuid) const {
        return ipc::monitorDataStorePathForStoreUUID(uuid, owner).value();
    }

    test::TempDir dir;
    QString owningStore;
    // Size reported by the latest handToEngine, or 0 if that failed. The too-large case adds (16
    // << 20) + 1 to it, so 40960 bytes would grow to 16818177.
    std::uint64_t handedBytes = 0;
    const QString rootUUID = QStringLiteral("9D3E6A21-0F4B-4C87-B5E2-7A1C08D93F64");
    const uid_t owner = ::geteuid();
};

} // namespace

TEST_F(HandedStoreTest, WhatTheEngineWroteComesBackAndItsCopyGoes) {
    const QString uuid = handOne();
    EXPECT_EQ(test::handedMonitorTree(uuid, owner), MonitorTree({{"", 0}, {"x", 1}}));
    // Sets the valid flag in the engine's copy; finding it after takeBack proves that the copy's
    // own content came back.
    test::validateMonitorStore(uuid, owner);

    auto back = RootMonitorDataManager::takeBack(uuid, owner, handedBytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->storePath(), daemonMonitorStorePath(uuid).value());
    EXPECT_TRUE(back->rootInfo()->validData());
    // Closed first, so that savedMonitorTree below opens the store anew and sees what was saved.
    back.reset();
    EXPECT_EQ(test::savedMonitorTree(uuid, owner), MonitorTree({{"", 0}, {"x", 1}}));
    EXPECT_FALSE(QFile::exists(handedPath(uuid)));
}

TEST_F(HandedStoreTest, AnythingButTheOwnersPlainCopyInItsPlaceIsRefusedWithItsReason) {
    const QString elsewhere = dir.makeFolder(QStringLiteral("elsewhere"));
    // Each put alters the copy that handOne has just made, and reason is a fragment the log must
    // then contain. The fixture is passed as an argument so that handedBytes is read when put
    // runs; it's still 0 while this table is built.
    const struct {
        const char* what;
        bool needsRoot;
        std::function<void(HandedStoreTest&, const QString& copy)> put;
        const char* reason;
    } cases[] = {
        {"nothing", false, [](HandedStoreTest&, const QString& copy) { QFile::remove(copy); },
         "No such file"},
        {"a link to another store", false,
         [&](HandedStoreTest&, const QString& copy) {
             const QString other = elsewhere + QStringLiteral("/linked");
             // The store stays intact under its new name, so the link is all there is to object
             // to.
             ASSERT_TRUE(QFile::rename(copy, other));
             ASSERT_EQ(::symlink(native(other).constData(), native(copy).constData()), 0);
         },
         "is a symbolic link"},
        {"a second name of another store", false,
         [&](HandedStoreTest&, const QString& copy) {
             // The copy keeps its place and content; only its link count rises from 1 to 2.
             ASSERT_EQ(::link(native(copy).constData(),
                              native(elsewhere + QStringLiteral("/second")).constData()),
                       0);
         },
         "has another name"},
        {"a FIFO, without waiting for a writer", false,
         [](HandedStoreTest&, const QString& copy) {
             QFile::remove(copy);
             // A plain open for reading would block here until a writer came, and the test would
             // hang.
             ASSERT_EQ(::mkfifo(native(copy).constData(), 0600), 0);
         },
         "isn't a regular file"},
        {"a copy grown past what it may grow to", false,
         [](HandedStoreTest& t, const QString& copy) {
             // Sparse: it costs the test no disk, and the daemon must not copy it.
             ASSERT_TRUE(QFile::resize(copy, qint64(t.handedBytes + (16 << 20) + 1)));
         },
         "too large to be read"},
        {"another user's file", true,
         [](HandedStoreTest&, const QString& copy) {
             ASSERT_EQ(::chown(native(copy).constData(), test::kNobody, test::kNobody), 0);
         },
         "belongs to uid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Only root may give a file to another user, so other users pass over that case silently.
        if (c.needsRoot && ::geteuid() != 0) continue;
        const QString uuid = handOne();
        const QString copy = handedPath(uuid);
        c.put(*this, copy);
        // Created after handOne and put, so that the text searched below is takeBack's.
        test::LogCapture log;
        EXPECT_EQ(RootMonitorDataManager::takeBack(uuid, owner, handedBytes), nullptr);
        EXPECT_TRUE(log.text().contains(QStringLiteral("Refused the monitor-data store ") + uuid))
            << log.text().toStdString();
        EXPECT_TRUE(log.text().contains(QLatin1String(c.reason))) << log.text().toStdString();
        // Nothing is left of it, in the owner's folder or the daemon's.
        struct stat st {};
        // lstat doesn't follow links, so it also finds a leftover symbolic link whose target is
        // gone, which QFile::exists would miss.
        EXPECT_NE(::lstat(native(copy).constData(), &st), 0);
        EXPECT_FALSE(QFile::exists(daemonMonitorStorePath(uuid).value()));
    }
}

TEST_F(HandedStoreTest, AJournalLeftBesideTheCopyIsRefusedAndTheFileItNamesIsKept) {
    const QString victim = dir.writeFile(QStringLiteral("victim"), "someone's own\n");
    const QString uuid = handOne();
    const QString copy = handedPath(uuid);
    // Has to come before writeHotJournal: this opens the copy, and a hot journal already beside it
    // would be rolled back, deleting the victim.
    test::validateMonitorStore(uuid, owner);
    test::writeHotJournal(copy, victim);

    // The journal is what it claims: SQLite opening the store beside it deletes the file it
    // names (shown on copies of both, naming a file of their own).
    const QString decoy = dir.writeFile(QStringLiteral("decoy"), "decoy\n");
    const QString scratch = dir.filePath(QStringLiteral("scratch.db"));
    // Copies the store file alone, without the journal beside it, so scratch gets its own journal
    // naming decoy and victim stays out of it.
    ASSERT_TRUE(QFile::copy(copy, scratch));
    test::writeHotJournal(scratch, decoy);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(native(scratch).constData(), &db, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    // sqlite3_open_v2 doesn't read the database yet; the journal is noticed and rolled back at the
    // first read, which this query forces.
    EXPECT_EQ(sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
    // Fatal, because if SQLite ignored such a journal, a surviving victim would say nothing about
    // takeBack.
    ASSERT_FALSE(QFile::exists(decoy)) << "the journal isn't hot";

    test::LogCapture log;
    EXPECT_EQ(RootMonitorDataManager::takeBack(uuid, owner, handedBytes), nullptr);
    EXPECT_TRUE(log.text().contains(QStringLiteral("journal beside it that the daemon didn't "
                                                   "write")))
        << log.text().toStdString();
    QFile kept(victim);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("someone's own\n"));
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_FALSE(QFile::exists(copy + QStringLiteral("-journal")));
    EXPECT_FALSE(QFile::exists(daemonMonitorStorePath(uuid).value()));
}
