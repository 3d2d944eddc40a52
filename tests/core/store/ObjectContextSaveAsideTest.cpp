#include "StoreTestModel.h"

#include "core/store/ObjectContext.h"
#include "core/store/StoreError.h"
#include "support/TempDir.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using namespace vorn;
using namespace vorn::store;
using namespace vorn::store::test;

namespace {

// Another connection reading the store: while it reads, a commit can't take the file.
class Reader {
public:
    explicit Reader(const QString& path) {
        EXPECT_EQ(sqlite3_open(path.toUtf8().constData(), &db_), SQLITE_OK);
        EXPECT_EQ(
            sqlite3_exec(db_, "BEGIN; SELECT count(*) FROM Script;", nullptr, nullptr, nullptr),
            SQLITE_OK);
    }
    ~Reader() {
        stop();
        sqlite3_close(db_);
    }
    void stop() {
        if (sqlite3_get_autocommit(db_) == 0)
            sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    }

private:
    ::sqlite3* db_ = nullptr;
};

// The first row of a query, its columns joined by "|", read through a connection of its own
// (from any thread).
QString firstRow(const QString& path, const char* sql) {
    ::sqlite3* db = nullptr;
    QString row;
    if (sqlite3_open(path.toUtf8().constData(), &db) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW) {
            QStringList columns;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i)
                columns.append(
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i))));
            row = columns.join(u'|');
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return row;
}

// A store holding a script named "base", and a context on it whose unsaved changes are a new
// run log of the script and the script's new name.
struct ObjectContextSaveAside : ::testing::Test {
    std::unique_ptr<vorn::test::TempDir> dir;
    QString path;
    std::unique_ptr<StoreFixture> f;
    std::unique_ptr<ObjectContext> context;
    ManagedObject* script = nullptr;
    ManagedObject* log = nullptr;

    void start(int busyTimeoutMs, int enginePID, const QString& name) {
        dir = std::make_unique<vorn::test::TempDir>();
        path = dir->filePath(QStringLiteral("s.vorndata"));
        f = std::make_unique<StoreFixture>(path, testModelWithClasses(), OpenMode::ReadWriteCreate,
                                           StoreOptions{.busyTimeoutMs = busyTimeoutMs});
        auto first = f->newContext();
        first->insert(QStringLiteral("RunScript"))->setValue(u"name", QStringLiteral("base"));
        ASSERT_TRUE(first->save().ok());
        context = f->newContext();
        script = context->fetch(QStringLiteral("RunScript")).value().first();
        log = context->insert(QStringLiteral("RunLog"));
        log->setValue(u"enginePID", enginePID);
        log->setToOne(u"script", script);
        script->setValue(u"name", name);
    }

    QString stored(const char* sql) const { return firstRow(path, sql); }
};

} // namespace

TEST_F(ObjectContextSaveAside, TheChangesAreInTheStoreWhenItSaysSoAndUnsavedUntilThen) {
    start(2000, 42, QStringLiteral("running"));

    std::atomic<bool> told = false;
    std::atomic<std::thread::id> toldOn;
    QString seenThen;
    ASSERT_TRUE(context
                    ->saveAside([&] {
                        // Another connection finds every change already.
                        seenThen =
                            stored("SELECT name, (SELECT enginePID FROM RunLog) FROM Script;");
                        toldOn = std::this_thread::get_id();
                        told = true;
                    })
                    .ok());
    EXPECT_TRUE(context->hasChanges());
    ASSERT_TRUE(context->finishSaveAside().ok());
    EXPECT_TRUE(told);
    EXPECT_NE(toldOn.load(), std::this_thread::get_id());
    EXPECT_EQ(seenThen, QStringLiteral("running|42"));
    EXPECT_FALSE(context->hasChanges());
    EXPECT_FALSE(log->objectID().isTemporary());

    // Nothing to write: told at once, on the caller's thread.
    told = false;
    ASSERT_TRUE(context->saveAside([&] { told = true; }).ok());
    EXPECT_TRUE(told);
    EXPECT_TRUE(context->finishSaveAside().ok());
}

// While another connection reads, the commit waits; whatever the context does with the store
// meanwhile waits for the commit, then goes on as after a save.
TEST_F(ObjectContextSaveAside, AReadOrAChangeDuringTheCommitWaitsForIt) {
    struct Case {
        const char* what;
        std::function<void(ObjectContext&, ManagedObject* script, ManagedObject* log)> use;
        bool leavesChanges;
    };
    const Case cases[] = {
        {"a fetch",
         [](ObjectContext& c, ManagedObject*, ManagedObject*) {
             EXPECT_EQ(c.fetch(QStringLiteral("RunLog")).value().size(), 1);
         },
         false},
        {"a new value",
         [](ObjectContext&, ManagedObject* script, ManagedObject*) {
             script->setValue(u"name", QStringLiteral("later"));
         },
         true},
        {"a new object",
         [](ObjectContext& c, ManagedObject*, ManagedObject*) {
             c.insert(QStringLiteral("Settings"))->setValue(u"runAsUser", 501);
         },
         true},
        {"the new object's ID",
         [](ObjectContext&, ManagedObject*, ManagedObject* log) {
             EXPECT_FALSE(log->objectID().isTemporary());
         },
         false},
        {"a save",
         [](ObjectContext& c, ManagedObject*, ManagedObject*) { EXPECT_TRUE(c.save().ok()); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(20000, 1, QStringLiteral("running"));

        Reader reader(path);
        ASSERT_TRUE(context->saveAside().ok());
        std::atomic<bool> readerStopped = false;
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            readerStopped = true;
            reader.stop();
        });
        c.use(*context, script, log);
        EXPECT_TRUE(readerStopped);
        stopper.join();
        EXPECT_TRUE(context->finishSaveAside().ok());
        EXPECT_EQ(context->hasChanges(), c.leavesChanges);
        EXPECT_EQ(stored("SELECT count(*) FROM RunLog;"), QStringLiteral("1"));
        ASSERT_TRUE(context->save().ok());
    }
}

// A commit that can't take the file writes nothing: the changes stay the context's, the next
// save writes them with whatever came since, and the failure is told once.
TEST_F(ObjectContextSaveAside, ACommitThatFailsLeavesTheChangesUnsaved) {
    start(100, 7, QStringLiteral("first"));

    auto reader = std::make_unique<Reader>(path);
    std::atomic<bool> told = false;
    ASSERT_TRUE(context->saveAside([&] { told = true; }).ok());
    // Waits for the failed commit; the context's changes are still there for the next save.
    script->setValue(u"order", 3);
    reader.reset();
    EXPECT_TRUE(context->hasChanges());
    EXPECT_TRUE(log->objectID().isTemporary());
    EXPECT_EQ(stored("SELECT name, (SELECT count(*) FROM RunLog) FROM Script;"),
              QStringLiteral("base|0"));

    const Status failed = context->finishSaveAside();
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().code(), kStoreBusy);
    EXPECT_FALSE(failed.error().errorLoc().isEmpty());
    EXPECT_FALSE(told);
    EXPECT_TRUE(context->finishSaveAside().ok());

    ASSERT_TRUE(context->save().ok());
    EXPECT_EQ(stored("SELECT name, \"order\", (SELECT enginePID FROM RunLog) FROM Script;"),
              QStringLiteral("first|3|7"));
}
