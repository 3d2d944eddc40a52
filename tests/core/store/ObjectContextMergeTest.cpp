/*
 * Several contexts work on one store file: two of them pick up the same row, edit it and save in
 * turn, so the second save meets a row that changed after it was read. The fixture stores one
 * script named "base" with order 1 and keeps its ID, which each test looks up again in contexts of
 * its own. The outcomes checked are a merge by property, a refusal, a deletion that wins, a locked
 * file and a failed validation. Where the stored result matters, it is read through a new context
 * or by SQL, so that values held in memory can't stand in for written ones.
 */
#include "StoreTestModel.h"

#include "core/store/ObjectContext.h"
#include "core/store/StoreError.h"
#include "support/TempDir.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::store;
using namespace vorn::store::test;

namespace {

struct ObjectContextMerge : ::testing::Test {
    // Members are built in this order and destroyed in reverse: the path needs the directory, the
    // store needs the path, and the store is gone before its directory is.
    vorn::test::TempDir dir;
    QString path = dir.filePath(QStringLiteral("s.vorndata"));
    // The lock test below holds the lock on the thread that saves, so the save can only end by
    // running out of this time; a longer timeout would just slow that test.
    StoreFixture f{path, testModelWithClasses(), OpenMode::ReadWriteCreate,
                   StoreOptions{.busyTimeoutMs = 100}};
    ObjectID scriptID;

    void SetUp() override {
        auto context = f.newContext();
        ManagedObject* script = context->insert(QStringLiteral("RunScript"));
        script->setValue(u"name", QStringLiteral("base"));
        script->setValue(u"order", 1);
        ASSERT_TRUE(context->save().ok());
        // Read after the save, because an object's ID is temporary until the object has been
        // stored.
        scriptID = script->objectID();
    }

    std::unique_ptr<ObjectContext> contextWith(MergePolicy policy) {
        auto c = f.newContext();
        c->setMergePolicy(policy);
        c->setStalenessInterval(0.001);
        return c;
    }
};

} // namespace

// The application (store trumps) and the engine (object trumps) edit the same script: one
// property both changed, and one property each changed alone.
TEST_F(ObjectContextMerge, ConflictingEditsMergePropertyByPropertyWithTheDocumentedWinner) {
    struct Case {
        const char* what;
        // Only the second context's policy varies. The first context saves while the row is still
        // as it was read, so it has nothing to merge at that point.
        MergePolicy secondPolicy;
        const char* expectedName;
    };
    const Case cases[] = {
        {"store trumps: the first save's value stays", MergePolicy::StoreTrumps, "first"},
        {"object trumps: the second save's value wins", MergePolicy::ObjectTrumps, "second"},
    };
    // Both cases use the same row, so the second pass starts from what the first left: name
    // "first", order 8 and uuid "U-2".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto first = contextWith(MergePolicy::StoreTrumps);
        auto second = contextWith(c.secondPolicy);
        // Both contexts pick up the row before either saves. If the second did so after the first
        // save, it would start from the new values and have nothing to merge.
        ManagedObject* a = *first->existingObjectWithID(scriptID);
        ManagedObject* b = *second->existingObjectWithID(scriptID);
        a->setValue(u"name", QStringLiteral("first"));
        a->setValue(u"order", 7); // only the first changes the order
        b->setValue(u"name", QStringLiteral("second"));
        b->setValue(u"uuid", QStringLiteral("U-2")); // only the second changes the uuid
        ASSERT_TRUE(first->save().ok());
        Status saved = second->save();
        ASSERT_TRUE(saved.ok()) << saved.error().toString().toStdString();
        // The second context now holds the merged object, and so does the file.
        EXPECT_EQ(b->value(u"name").toString(), QString::fromLatin1(c.expectedName));
        EXPECT_EQ(b->value(u"order").toInt(), 7);
        EXPECT_EQ(b->value(u"uuid").toString(), QStringLiteral("U-2"));
        auto reader = f.newContext();
        ManagedObject* r = *reader->existingObjectWithID(scriptID);
        EXPECT_EQ(r->value(u"name").toString(), QString::fromLatin1(c.expectedName));
        EXPECT_EQ(r->value(u"order").toInt(), 7);
        EXPECT_EQ(r->value(u"uuid").toString(), QStringLiteral("U-2"));
        // And a further save from the first context is no conflict for it.
        a->setValue(u"order", 8);
        ASSERT_TRUE(first->save().ok());
        // In the first pass this object was read before a uuid was set, and this context never
        // sets one, so "U-2" can only come from the row the second context saved.
        EXPECT_EQ(a->value(u"uuid").toString(), QStringLiteral("U-2"));
    }
}

TEST_F(ObjectContextMerge, RelationshipsMergeToo) {
    auto app = contextWith(MergePolicy::StoreTrumps);
    auto engine = contextWith(MergePolicy::ObjectTrumps);
    ManagedObject* appScript = *app->existingObjectWithID(scriptID);
    ManagedObject* engineScript = *engine->existingObjectWithID(scriptID);
    // The application adds a root; the engine adds a run log: both survive.
    ManagedObject* root = app->insert(QStringLiteral("Root"));
    appScript->addToMany(u"roots", root);
    ManagedObject* log = engine->insert(QStringLiteral("RunLog"));
    // Linked from the log's side only; the script's runLogs, counted below, must follow from the
    // inverse.
    log->setToOne(u"script", engineScript);
    // A plain value too, so that this save has a change to the script's own row and not just a new
    // log.
    engineScript->setValue(u"order", 3);
    ASSERT_TRUE(app->save().ok());
    ASSERT_TRUE(engine->save().ok());
    auto reader = f.newContext();
    ManagedObject* r = *reader->existingObjectWithID(scriptID);
    EXPECT_EQ(r->toMany(u"roots").size(), 1);
    EXPECT_EQ(r->toMany(u"runLogs").size(), 1);
    EXPECT_EQ(r->value(u"order").toInt(), 3);
}

TEST_F(ObjectContextMerge, TheErrorPolicyRefusesAConflict) {
    auto first = contextWith(MergePolicy::StoreTrumps);
    auto strict = contextWith(MergePolicy::Error);
    (*first->existingObjectWithID(scriptID))->setValue(u"name", QStringLiteral("first"));
    ManagedObject* s = *strict->existingObjectWithID(scriptID);
    s->setValue(u"name", QStringLiteral("strict"));
    // This moves the stored name from "base" to "first". The strict context also changed the name,
    // starting from "base", so both sides have edited one property.
    ASSERT_TRUE(first->save().ok());
    Status saved = strict->save();
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().code(), kStoreMergeConflict);
    // The refused save leaves the edit pending in its context instead of dropping it.
    EXPECT_TRUE(strict->hasChanges());
}

TEST_F(ObjectContextMerge, AnUpdateToARowDeletedElsewhereGivesWayToTheDeletion) {
    auto app = contextWith(MergePolicy::StoreTrumps);
    // Even the policy that lets the context's own values win doesn't bring a deleted row back.
    auto engine = contextWith(MergePolicy::ObjectTrumps);
    app->deleteObject(*app->existingObjectWithID(scriptID));
    (*engine->existingObjectWithID(scriptID))->setValue(u"name", QStringLiteral("engine"));
    ASSERT_TRUE(app->save().ok());
    ASSERT_TRUE(engine->save().ok());
    // The edit is dropped and doesn't stay pending; otherwise each later save would meet the
    // missing row again.
    EXPECT_FALSE(engine->hasChanges());
    EXPECT_EQ(sqliteShell(path, QStringLiteral("SELECT count(*) FROM Script;")),
              QStringLiteral("0"));
}

TEST_F(ObjectContextMerge, ASaveFailsClearlyWhileAnotherConnectionHoldsTheLockAndSucceedsOnRetry) {
    auto app = contextWith(MergePolicy::StoreTrumps);
    ManagedObject* s = *app->existingObjectWithID(scriptID);
    s->setValue(u"name", QStringLiteral("retried"));

    ::sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock at once, without having to write a row.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    Status busy = app->save();
    ASSERT_FALSE(busy.ok());
    EXPECT_EQ(busy.error().code(), kStoreBusy);
    EXPECT_FALSE(busy.error().errorLoc().isEmpty());
    EXPECT_TRUE(app->hasChanges()); // kept for the retry
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    ASSERT_TRUE(app->save().ok());
    EXPECT_FALSE(app->hasChanges());
    EXPECT_EQ(sqliteShell(path, QStringLiteral("SELECT name FROM Script;")),
              QStringLiteral("retried"));
}

TEST_F(ObjectContextMerge, AFailedSaveWritesNothing) {
    auto app = contextWith(MergePolicy::StoreTrumps);
    ManagedObject* s = *app->existingObjectWithID(scriptID);
    s->setValue(u"name", QStringLiteral("never"));
    ManagedObject* settings = app->insert(QStringLiteral("Settings")); // runAsUser is required
    s->setToOne(u"settings", settings);
    Status saved = app->save();
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().code(), kStoreValidationFailed);
    // The new name is valid by itself, but it is held back along with the invalid settings: the
    // script is still "base" and there are 0 settings rows.
    EXPECT_EQ(sqliteShell(path, QStringLiteral(
                                    "SELECT name, (SELECT count(*) FROM Settings) FROM Script;")),
              QStringLiteral("base|0"));
    // Supplying the missing value is enough. The name and the link are still pending, so the next
    // save writes all of it.
    settings->setValue(u"runAsUser", 501);
    ASSERT_TRUE(app->save().ok());
    EXPECT_EQ(sqliteShell(path, QStringLiteral(
                                    "SELECT name, (SELECT runAsUser FROM Settings) FROM Script;")),
              QStringLiteral("never|501"));
}
