/*
 * Tests fetching, counting and saving through an ObjectContext on a real database file. Most tests
 * write with one context and read with a fresh one, so that the answers come from the store and
 * not from objects already in memory. A context keeps one object for each row, and its fetches
 * combine the stored rows with its own unsaved changes unless the request says otherwise. Other
 * tests cover reading from the store without making objects, the wake-up hooks, values changed by
 * another context, and a damaged file.
 */
#include "StoreTestModel.h"

#include "core/store/ObjectContext.h"
#include "core/store/StoreError.h"
#include "support/TempDir.h"

#include <QDateTime>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::store;
using namespace vorn::store::test;

namespace {

// Adds a helper that turns fetched objects into their names.
struct ObjectContextFetch : StoreTest {

    // Keeps the order of the list, so comparing its result checks the sorting as well as the
    // matches.
    QStringList names(const QList<ManagedObject*>& objects) {
        QStringList out;
        for (ManagedObject* o : objects)
            out << o->value(u"name").toString();
        return out;
    }
};

} // namespace

TEST_F(ObjectContextFetch, EveryAttributeTypeSurvivesASaveAndAFreshRead) {
    // The odd 123 milliseconds show that the time is not cut to whole seconds on its way through
    // the store.
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    {
        auto context = f.newContext();
        ManagedObject* log = context->insert(QStringLiteral("RunLog"));
        EXPECT_EQ(log->value(u"result").toInt(), 3); // the model's default
        log->setValue(u"uuid", QStringLiteral("U-1"));
        log->setValue(u"startTime", start);
        log->setValue(u"enginePID", -42);
        // The numbers sit at the edges of their types: 1 << 40 needs more than 32 bits, 65535 is
        // the largest 16-bit unsigned value, and 4000000000 is above the signed 32-bit maximum of
        // 2147483647.
        log->setValue(u"errorCount", qlonglong(1) << 40);
        log->setValue(u"warningCount", 65535);
        log->setValue(u"successCount", 4000000000u);
        // The largest unsigned 64-bit number does not fit SQLite's signed 64-bit integer, so this
        // checks that it is converted both ways without loss.
        log->setValue(u"bytes", quint64(18446744073709551615ull));
        log->setValue(u"score", 0.25);
        // The explicit length is needed because the first byte is zero: taken as a C string, the
        // data would be empty.
        log->setValue(u"details", QByteArray("\0\1\2", 3));
        ASSERT_TRUE(context->save().ok());
    }
    // The writing context is gone, so these values can only come from the store.
    auto context = f.newContext();
    auto logs = context->fetch(QStringLiteral("RunLog"));
    ASSERT_TRUE(logs.ok());
    ASSERT_EQ(logs->size(), 1);
    ManagedObject* log = logs->first();
    EXPECT_EQ(log->value(u"uuid").toString(), QStringLiteral("U-1"));
    EXPECT_EQ(log->value(u"startTime").toDateTime(), start);
    EXPECT_EQ(log->value(u"result").toInt(), 3);
    EXPECT_EQ(log->value(u"enginePID").toInt(), -42);
    EXPECT_EQ(log->value(u"errorCount").toLongLong(), qlonglong(1) << 40);
    EXPECT_EQ(log->value(u"warningCount").toUInt(), 65535u);
    EXPECT_EQ(log->value(u"successCount").toUInt(), 4000000000u);
    EXPECT_EQ(log->value(u"bytes").toULongLong(), 18446744073709551615ull);
    EXPECT_DOUBLE_EQ(log->value(u"score").toDouble(), 0.25);
    EXPECT_EQ(log->value(u"details").toByteArray(), QByteArray("\0\1\2", 3));
    // A to-one that was never set reads as a null object.
    EXPECT_FALSE(log->value(u"script").value<ManagedObject*>());
    // Filling an object from its row must not count as a change.
    EXPECT_FALSE(log->hasChanges());
}

TEST_F(ObjectContextFetch, FetchingAnEntityBringsItsSubEntitiesUnlessAskedNotTo) {
    auto context = f.newContext();
    // Each object is named after its entity, so a list of names tells which entities a fetch
    // brought.
    for (const char* entity : {"Root", "PathRoot", "VolumeRoot", "NetworkVolumeRoot"})
        context->insert(QString::fromLatin1(entity))
            ->setValue(u"name", QString::fromLatin1(entity));
    ASSERT_TRUE(context->save().ok());
    auto fresh = f.newContext();
    struct Case {
        const char* entity;
        bool sub;
        QStringList expected;
    };
    const Case cases[] = {
        {"Root", true, {"NetworkVolumeRoot", "PathRoot", "Root", "VolumeRoot"}},
        {"Root", false, {"Root"}},
        {"VolumeRoot", true, {"NetworkVolumeRoot", "VolumeRoot"}},
        {"VolumeRoot", false, {"VolumeRoot"}},
        {"PathRoot", true, {"PathRoot"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entity);
        // The first context already holds the objects and the second has none of them yet. Both
        // must give the same answer.
        for (ObjectContext* ctx : {context.get(), fresh.get()}) {
            FetchRequest request;
            request.entityName = QString::fromLatin1(c.entity);
            // Without sub-entities only objects of exactly the named entity match, although the
            // rows share a table.
            request.includeSubentities = c.sub;
            request.sort = {{QStringLiteral("name")}};
            auto objects = ctx->fetch(request);
            ASSERT_TRUE(objects.ok());
            EXPECT_EQ(names(*objects), c.expected);
        }
    }
    // Each row is made into an object of its own entity.
    auto roots = fresh->fetch(QStringLiteral("Root"));
    for (ManagedObject* o : *roots)
        EXPECT_EQ(o->entityName(), o->value(u"name").toString());
}

TEST_F(ObjectContextFetch, OneObjectPerRowPerContext) {
    auto context = f.newContext();
    ManagedObject* inserted = context->insert(QStringLiteral("Folder"));
    ASSERT_TRUE(context->save().ok());
    auto again = context->fetch(QStringLiteral("Folder"));
    ASSERT_EQ(again->size(), 1);
    // Saving does not replace the inserted object, so a later fetch must return this same pointer.
    EXPECT_EQ(again->first(), inserted);
    EXPECT_EQ(context->objectWithID(inserted->objectID()), inserted);

    auto other = f.newContext();
    ManagedObject* there = other->objectWithID(inserted->objectID());
    ASSERT_TRUE(there);
    EXPECT_NE(there, inserted);
    // Looking up by ID gives an object whose values have not been read yet. The fetch below must
    // return that object and not make a second one for the row.
    EXPECT_TRUE(there->isFault());
    EXPECT_EQ(other->fetch(QStringLiteral("Folder"))->first(), there);
    EXPECT_EQ(there->objectID(), inserted->objectID());
}

TEST_F(ObjectContextFetch, TemporaryIDsBecomePermanentOnSave) {
    auto context = f.newContext();
    ManagedObject* folder = context->insert(QStringLiteral("Folder"));
    // The ID is copied before the save, because the object answers with a different one
    // afterwards.
    const ObjectID temporary = folder->objectID();
    EXPECT_TRUE(temporary.isTemporary());
    ASSERT_TRUE(context->save().ok());
    EXPECT_FALSE(folder->objectID().isTemporary());
    // A context that never saw the insertion finds the row by the new ID, so the ID really belongs
    // to the store.
    EXPECT_TRUE(f.newContext()->existingObjectWithID(folder->objectID()).ok());
}

TEST_F(ObjectContextFetch, PredicatesRunInSqlAndSeeUnsavedChanges) {
    auto context = f.newContext();
    // Gives r0 to r5 with order 0 to 5. Only r1, r3 and r5 have a path, so the others can stand
    // for null in the cases below.
    for (int i = 0; i < 6; ++i) {
        ManagedObject* r = context->insert(QStringLiteral("PathRoot"));
        r->setValue(u"name", QStringLiteral("r%1").arg(i));
        r->setValue(u"order", i);
        if (i % 2) r->setValue(u"path", QStringLiteral("/odd"));
    }
    ASSERT_TRUE(context->save().ok());
    struct Case {
        const char* what;
        Predicate predicate;
        QStringList expected;
    };
    // Two cases need care. In plain SQL a comparison with null is not true, but notEquals must
    // still bring the three roots without a path. In the "in" case, 9 matches no row and is simply
    // ignored.
    const Case cases[] = {
        {"equals", Predicate::equals("name", "r2"), {"r2"}},
        {"or", Predicate::equals("name", "r2") || Predicate::equals("order", 4), {"r2", "r4"}},
        {"range",
         Predicate::greaterOrEqual("order", 2) && Predicate::less("order", 4),
         {"r2", "r3"}},
        {"null", Predicate::isNull("path"), {"r0", "r2", "r4"}},
        {"not equal counts null as different",
         Predicate::notEquals("path", "/odd"),
         {"r0", "r2", "r4"}},
        {"in", Predicate::in("order", {1, 5, 9}), {"r1", "r5"}},
        {"not", !Predicate::lessOrEqual("order", 3), {"r4", "r5"}},
    };
    auto fresh = f.newContext();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The rows are PathRoots fetched through Root, and order equals the number in the name, so
        // the expected lists read upwards.
        auto objects =
            fresh->fetch(QStringLiteral("Root"), c.predicate, {{QStringLiteral("order")}});
        ASSERT_TRUE(objects.ok()) << objects.error().toString().toStdString();
        EXPECT_EQ(names(*objects), c.expected);
    }
    // Unsaved: a changed object leaves or joins by its values in memory, a new one joins, a
    // deleted one is gone.
    auto r2 = fresh->fetch(QStringLiteral("Root"), Predicate::equals("name", "r2"))->first();
    // The stored row still says 2. The object must leave the first fetch below and join the second
    // by its new value of 100.
    r2->setValue(u"order", 100);
    auto r5 = fresh->fetch(QStringLiteral("Root"), Predicate::equals("name", "r5"))->first();
    fresh->deleteObject(r5);
    auto r9 = fresh->insert(QStringLiteral("Root"));
    r9->setValue(u"name", QStringLiteral("r9"));
    // An order of -1 also checks that unsaved objects are sorted in among the stored ones: r9
    // comes first instead of being added at the end.
    r9->setValue(u"order", -1);
    auto objects = fresh->fetch(QStringLiteral("Root"), Predicate::less("order", 50),
                                {{QStringLiteral("order")}});
    EXPECT_EQ(names(*objects), QStringList({"r9", "r0", "r1", "r3", "r4"}));
    objects = fresh->fetch(QStringLiteral("Root"), Predicate::greater("order", 50));
    EXPECT_EQ(names(*objects), QStringList({"r2"}));
}

TEST_F(ObjectContextFetch, ToOnePredicatesCompareObjects) {
    auto context = f.newContext();
    ManagedObject* script = context->insert(QStringLiteral("RunScript"));
    ManagedObject* mine = context->insert(QStringLiteral("RunLog"));
    mine->setToOne(u"script", script);
    // This second log has no script, so it is the one that isNull finds below.
    context->insert(QStringLiteral("RunLog"));
    ASSERT_TRUE(context->save().ok());
    auto fresh = f.newContext();
    // The predicate takes an object, so the script is first looked up in the context that will run
    // the fetch.
    ManagedObject* s = fresh->objectWithID(script->objectID());
    auto logs =
        fresh->fetch(QStringLiteral("RunLog"), Predicate::equals("script", QVariant::fromValue(s)));
    ASSERT_EQ(logs->size(), 1);
    EXPECT_EQ(logs->first()->objectID(), mine->objectID());
    EXPECT_EQ(fresh->fetch(QStringLiteral("RunLog"), Predicate::isNull("script"))->size(), 1);
    // isObject matches the object itself instead of one of its properties.
    EXPECT_EQ(fresh->fetch(QStringLiteral("Script"), Predicate::isObject(s))->size(), 1);
}

TEST_F(ObjectContextFetch, SortLimitAndFilter) {
    auto context = f.newContext();
    for (const char* n : {"b", "d", "a", "c"})
        context->insert(QStringLiteral("Folder"))->setValue(u"name", QString::fromLatin1(n));
    ASSERT_TRUE(context->save().ok());
    auto fresh = f.newContext();
    // The false after the key asks for descending order.
    FetchRequest request{.entityName = QStringLiteral("Folder"),
                         .sort = {{QStringLiteral("name"), false}},
                         .limit = 3};
    EXPECT_EQ(names(*fresh->fetch(request)), QStringList({"d", "c", "b"}));
    // The filter must run before the limit is applied. Sorted, the names are d, c, b, a. Dropping
    // c first and then taking three gives d, b, a, while limiting first would leave only d and b.
    request.filter = [](const ManagedObject& o) {
        return o.value(u"name").toString() != QLatin1String("c");
    };
    EXPECT_EQ(names(*fresh->fetch(request)), QStringList({"d", "b", "a"}));
    EXPECT_EQ(*fresh->count({.entityName = QStringLiteral("Folder")}), 4);
}

TEST_F(ObjectContextFetch, ACountReadsNoObjectWhileNothingIsUnsavedAndSeesWhatIs) {
    auto writer = f.newContext();
    for (const char* n : {"a", "b", "c", "d"})
        writer->insert(QStringLiteral("Folder"))->setValue(u"name", QString::fromLatin1(n));
    ASSERT_TRUE(writer->save().ok());
    // A limit of 0 means no limit. A failed count gives -1, which no real count can equal, so the
    // comparison fails without touching a missing value.
    const auto count = [](ObjectContext& context, const Predicate& predicate, int limit = 0) {
        Result<int> counted = context.count(
            {.entityName = QStringLiteral("Folder"), .predicate = predicate, .limit = limit});
        EXPECT_TRUE(counted.ok());
        return counted.ok() ? *counted : -1;
    };
    const Predicate afterA = Predicate::greater(QStringLiteral("name"), QStringLiteral("a"));

    auto fresh = f.newContext();
    // Of a, b, c and d, three come after "a", and the limit of 2 caps the same count at 2.
    EXPECT_EQ(count(*fresh, afterA), 3);
    EXPECT_EQ(count(*fresh, afterA, 2), 2);
    EXPECT_EQ(count(*fresh, {}), 4);
    EXPECT_TRUE(fresh->registeredObjects().isEmpty()) << "counted in the store, nothing read";
    // An unsaved object of another table changes nothing of the count.
    ManagedObject* script = fresh->insert(QStringLiteral("RunScript"));
    EXPECT_EQ(count(*fresh, afterA), 3);
    // The script is the only object held, so the count above still did not read any folder.
    EXPECT_EQ(fresh->registeredObjects(), QList<ManagedObject*>{script});

    // Unsaved changes count as they stand: one inserted, one deleted, one renamed out.
    fresh->insert(QStringLiteral("Folder"))->setValue(u"name", QStringLiteral("e"));
    // The fetch includes the unsaved "e", which neither condition in the loop touches.
    Result<QList<ManagedObject*>> folders = fresh->fetch(QStringLiteral("Folder"));
    ASSERT_TRUE(folders.ok());
    for (ManagedObject* folder : *folders) {
        if (folder->value(u"name") == QStringLiteral("b")) fresh->deleteObject(folder);
        if (folder->value(u"name") == QStringLiteral("c"))
            folder->setValue(u"name", QStringLiteral("0"));
    }
    // "b" is deleted, and "c" is now "0", which sorts before "a". That leaves "d" and the new "e".
    // The full count stays at 4, with one folder added and one deleted.
    EXPECT_EQ(count(*fresh, afterA), 2);
    EXPECT_EQ(count(*fresh, {}), 4);
    EXPECT_EQ(count(*writer, afterA), 3) << "another context counts what was saved";
}

TEST_F(ObjectContextFetch, StalenessDecidesWhetherAFetchBringsOtherConnectionsValues) {
    // The writer stands in for another connection: it changes the row while the two readers hold
    // their own objects for it.
    auto writer = f.newContext();
    ManagedObject* folder = writer->insert(QStringLiteral("Folder"));
    folder->setValue(u"name", QStringLiteral("one"));
    ASSERT_TRUE(writer->save().ok());

    auto fresh = f.newContext();
    // So short an interval makes held values stale almost at once. The sleep below makes sure it
    // has passed.
    fresh->setStalenessInterval(0.001);
    auto cached = f.newContext();
    cached->setStalenessInterval(-1); // never stale
    ManagedObject* a = fresh->fetch(QStringLiteral("Folder"))->first();
    ManagedObject* b = cached->fetch(QStringLiteral("Folder"))->first();
    EXPECT_EQ(a->value(u"name").toString(), QStringLiteral("one"));

    folder->setValue(u"name", QStringLiteral("two"));
    ASSERT_TRUE(writer->save().ok());
    QThread::msleep(5);
    // The returned lists are not needed. The fetch itself refreshes objects the context already
    // holds, so a and b are looked at through the old pointers.
    ASSERT_TRUE(fresh->fetch(QStringLiteral("Folder")).ok());
    ASSERT_TRUE(cached->fetch(QStringLiteral("Folder")).ok());
    EXPECT_EQ(a->value(u"name").toString(), QStringLiteral("two"));
    EXPECT_EQ(b->value(u"name").toString(), QStringLiteral("one"));
    // Values taken over from the store are not edits, so the refreshed object has nothing to save.
    EXPECT_FALSE(a->hasChanges());

    // Unsaved changes are never overwritten by a fetch.
    a->setValue(u"name", QStringLiteral("mine"));
    folder->setValue(u"name", QStringLiteral("three"));
    ASSERT_TRUE(writer->save().ok());
    ASSERT_TRUE(fresh->fetch(QStringLiteral("Folder")).ok());
    EXPECT_EQ(a->value(u"name").toString(), QStringLiteral("mine"));
}

TEST_F(ObjectContextFetch, AwakeFromInsertAndFromFetchRunOnTheRegisteredClass) {
    auto context = f.newContext();
    // insert() returns a ManagedObject pointer, and the cast succeeds only if the context made an
    // object of the class registered for RunScript.
    auto* script = dynamic_cast<TestRunScript*>(context->insert(QStringLiteral("RunScript")));
    ASSERT_TRUE(script);
    EXPECT_EQ(script->name(), QStringLiteral("Untitled"));
    // A UUID written without braces has 36 characters, 32 digits and 4 hyphens.
    EXPECT_EQ(script->uuid().size(), 36);
    // An insertion must not run the fetch hook. The object read by the other context below has run
    // it exactly once.
    EXPECT_EQ(script->fetchWakeUps, 0);
    ASSERT_TRUE(context->save().ok());
    auto fresh = f.newContext();
    auto* fetched = dynamic_cast<TestScript*>(fresh->fetch(QStringLiteral("Script"))->first());
    ASSERT_TRUE(fetched);
    // The equal uuid shows that reading a row does not run the insert hook again, which would give
    // a new one.
    EXPECT_EQ(fetched->uuid(), script->uuid());
    EXPECT_EQ(fetched->fetchWakeUps, 1);
    // A batch script has no class of its own: it takes its parent's.
    EXPECT_TRUE(dynamic_cast<TestScript*>(fresh->insert(QStringLiteral("BatchScript"))));
    // Folder has no registered class, neither its own nor an inherited one.
    EXPECT_FALSE(dynamic_cast<TestScript*>(fresh->insert(QStringLiteral("Folder"))));
}

TEST_F(ObjectContextFetch, TransientAttributesStayInMemory) {
    auto context = f.newContext();
    ManagedObject* script = context->insert(QStringLiteral("RunScript"));
    ASSERT_TRUE(context->save().ok());
    // Set after the save, so a reported change could come only from this attribute.
    script->setValue(u"runStatus", 6);
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(script->value(u"runStatus").toInt(), 6);
    EXPECT_TRUE(context->save().ok());
    auto fresh = f.newContext();
    // The value 6 never reached the store, so a fresh object reads 0.
    EXPECT_EQ(fresh->fetch(QStringLiteral("Script"))->first()->value(u"runStatus").toInt(), 0);
}

TEST_F(ObjectContextFetch, ADamagedTableGivesAnErrorNotACrash) {
    {
        auto context = f.newContext();
        // So many rows spread the table over many pages, which gives the loop below something to
        // damage.
        for (int i = 0; i < 2000; ++i)
            context->insert(QStringLiteral("Folder"))
                ->setValue(u"name", QStringLiteral("folder number %1").arg(i));
        ASSERT_TRUE(context->save().ok());
    }
    // Scribble over the pages after the schema, leaving the header and first page intact.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const qint64 size = file.size();
    // Starts at the third 4096-byte block, so the first two stay whole. Writing at the start of
    // each block hits the place where SQLite keeps the header of a b-tree page.
    for (qint64 at = 4096 * 2; at < size; at += 4096) {
        file.seek(at);
        file.write(QByteArray(512, '\xee'));
    }
    file.close();
    auto opened = ObjectStore::open(path, testModel(), OpenMode::ReadWrite);
    // The damage may already be noticed on opening. That is an acceptable end to the test,
    // provided the error is one of these two.
    if (!opened.ok()) {
        EXPECT_TRUE(opened.error().code() == kStoreNotAStore ||
                    opened.error().code() == kStoreSchemaMismatch)
            << opened.error().toString().toStdString();
        return;
    }
    auto context = ObjectContext::create(*opened);
    ASSERT_TRUE(context.ok());
    auto folders = (*context)->fetch(QStringLiteral("Folder"));
    // If the store did open, reading the rows must fail with an error instead of returning the
    // part that could still be read.
    ASSERT_FALSE(folders.ok());
    EXPECT_EQ(folders.error().code(), kStoreNotAStore) << folders.error().toString().toStdString();
}

// Builds a tree three levels deep, whose objects read their own contained roots as they wake up.
// Fetching the top thus starts further reads from inside the first one, level by level.
TEST_F(ObjectContextFetch, WakeUpHooksMayReadWhileRowsAreStillBeingRead) {
    {
        auto context = f.newContext();
        ManagedObject* top = context->insert(QStringLiteral("Root"));
        for (int i = 0; i < 3; ++i) {
            ManagedObject* middle = context->insert(QStringLiteral("Root"));
            top->addToMany(u"containedRoots", middle);
            // The first middle root gets no children, the second one and the third two.
            for (int j = 0; j < i; ++j)
                middle->addToMany(u"containedRoots", context->insert(QStringLiteral("PathRoot")));
        }
        ASSERT_TRUE(context->save().ok());
    }
    auto context = f.newContext();
    // Only the top has no parent, so the other objects are made by the hooks or by following
    // containedRoots.
    auto tops = context->fetch(QStringLiteral("Root"), Predicate::isNull("parentRoot"));
    ASSERT_EQ(tops->size(), 1);
    auto* top = dynamic_cast<TestRoot*>(tops->first());
    ASSERT_TRUE(top);
    EXPECT_EQ(top->containedAtWakeUp, 3);
    QList<int> counts;
    for (ManagedObject* m : top->toMany(u"containedRoots"))
        counts << dynamic_cast<TestRoot*>(m)->containedAtWakeUp;
    // The order of a to-many is not what is tested here, so the counts are sorted before
    // comparing.
    std::sort(counts.begin(), counts.end());
    EXPECT_EQ(counts, QList<int>({0, 1, 2}));
    // One top, three middle roots and 0 + 1 + 2 leaves make 7. A higher number would mean that a
    // nested read had made a second object for some row.
    EXPECT_EQ(context->registeredObjects().size(), 7);
}

// Compares a fetch that matches stored rows only with an ordinary one, after the same context has
// added, renamed and deleted items without saving.
TEST_F(ObjectContextFetch, AStoredRowsOnlyFetchLeavesUnsavedObjectsAlone) {
    auto context = f.newContext();
    ManagedObject* folder = context->insert(QStringLiteral("Folder"));
    for (const char* n : {"a", "b", "c"}) {
        ManagedObject* item = context->insert(QStringLiteral("Item"));
        item->setValue(u"name", QString::fromLatin1(n));
        item->setToOne(u"folder", folder);
    }
    ASSERT_TRUE(context->save().ok());
    auto fresh = f.newContext();
    // The folder object given to the predicates belongs to the context that fetches.
    ManagedObject* f2 = fresh->objectWithID(folder->objectID());
    auto named = [&](const char* name) {
        return Predicate::equals("folder", QVariant::fromValue(f2)) &&
               Predicate::equals("name", QString::fromLatin1(name));
    };
    // Unsaved: a new "d", "b" renamed to "e", "c" deleted.
    ManagedObject* d = fresh->insert(QStringLiteral("Item"));
    d->setValue(u"name", QStringLiteral("d"));
    d->setToOne(u"folder", f2);
    // The item has to be fetched before it is renamed, since an ordinary fetch for "b" no longer
    // finds it afterwards.
    ManagedObject* b = fresh->fetch(QStringLiteral("Item"), named("b"))->first();
    b->setValue(u"name", QStringLiteral("e"));
    fresh->deleteObject(fresh->fetch(QStringLiteral("Item"), named("c"))->first());

    auto storedOnly = [&](const char* name) {
        FetchRequest request{.entityName = QStringLiteral("Item"),
                             .predicate = named(name),
                             .limit = 1,
                             .includePendingChanges = false};
        return names(*fresh->fetch(request));
    };
    EXPECT_EQ(storedOnly("a"), QStringList({"a"}));
    EXPECT_EQ(storedOnly("d"), QStringList());      // not saved yet
    EXPECT_EQ(storedOnly("b"), QStringList({"e"})); // matched as saved, answered as it is now
    EXPECT_EQ(storedOnly("c"), QStringList());      // deleted here
    // An ordinary fetch sees the unsaved state.
    EXPECT_EQ(names(*fresh->fetch(QStringLiteral("Item"), named("d"))), QStringList({"d"}));
    // The ordinary fetch goes by the name in memory, which is now "e".
    EXPECT_TRUE(fresh->fetch(QStringLiteral("Item"), named("b"))->isEmpty());
}

// Asks for the latest start time of each script's runs in one query. The outer optional is empty
// when unsaved runs make the stored answer unreliable, and the Result inside it reports whether
// the query worked.
TEST_F(ObjectContextFetch, TheGreatestValuePerOwnerIsAskedOfTheStoreWhileNothingIsUnsaved) {
    // Fixed in UTC, so the comparisons do not depend on the time zone of the machine.
    const QDateTime day = QDateTime(QDate(2024, 3, 1), QTime(2, 30), Qt::UTC);
    auto writer = f.newContext();
    const auto script = [&](const QString& name) {
        ManagedObject* made = writer->insert(QStringLiteral("RunScript"));
        made->setValue(u"name", name);
        return made;
    };
    ManagedObject* often = script(QStringLiteral("often"));
    ManagedObject* once = script(QStringLiteral("once"));
    ManagedObject* undated = script(QStringLiteral("undated"));
    // This script gets no run at all, while the one before it gets a run without a start time.
    // Neither may appear in the result.
    script(QStringLiteral("never"));
    const auto run = [&](ManagedObject* owner, const QVariant& start) {
        ManagedObject* log = writer->insert(QStringLiteral("RunLog"));
        log->setValue(u"startTime", start);
        log->setToOne(u"script", owner);
        return log;
    };
    // Out of order: the greatest is found whatever the order of the rows.
    for (int days : {3, 9, 1})
        run(often, day.addDays(days));
    run(once, day);
    run(undated, QVariant());
    run(nullptr, day.addDays(30)); // a run of no script belongs to none
    ASSERT_TRUE(writer->save().ok());

    auto fresh = f.newContext();
    const auto greatest = [&fresh] {
        return fresh->greatestStoredBy({.entityName = QStringLiteral("RunLog")},
                                       QStringLiteral("script"), QStringLiteral("startTime"));
    };
    // Turns the result into names and times. The keys are objects of the fresh context, so their
    // names can be read from them directly.
    const auto byName = [](const QHash<ManagedObject*, QVariant>& found) {
        QMap<QString, QDateTime> named;
        for (auto it = found.cbegin(); it != found.cend(); ++it)
            named.insert(it.key()->value(u"name").toString(), it.value().toDateTime());
        return named;
    };
    std::optional<Result<QHash<ManagedObject*, QVariant>>> found = greatest();
    // The optional is tested first, because asking an empty one for ok() would read a value that
    // is not there.
    ASSERT_TRUE(found && found->ok());
    EXPECT_EQ(byName(found->value()),
              (QMap<QString, QDateTime>{{QStringLiteral("often"), day.addDays(9)},
                                        {QStringLiteral("once"), day}}))
        << "a script with no dated run has none";

    // The predicate narrows the rows in the store too.
    found = fresh->greatestStoredBy(
        {.entityName = QStringLiteral("RunLog"),
         .predicate = Predicate::lessOrEqual(QStringLiteral("startTime"), day.addDays(5))},
        QStringLiteral("script"), QStringLiteral("startTime"));
    ASSERT_TRUE(found && found->ok());
    // The limit of five days shuts out the run on day 9, so of days 3 and 1 the greatest is now 3.
    EXPECT_EQ(byName(found->value()).value(QStringLiteral("often")), day.addDays(3));

    // An unsaved run, or an unsaved change of one, is not in the store: the caller must ask
    // object by object.
    fresh->insert(QStringLiteral("RunLog"));
    EXPECT_FALSE(greatest().has_value());
    // Rolling back drops the inserted run, so the store alone can answer again.
    fresh->rollback();
    EXPECT_TRUE(greatest().has_value()) << "nothing unsaved once the insertion is rolled back";
    Result<QList<ManagedObject*>> runs = fresh->fetch(QStringLiteral("RunLog"));
    ASSERT_TRUE(runs.ok() && !runs->isEmpty());
    // Changing a stored run has the same effect as inserting one: the store still has the old
    // start time, so no answer is given.
    runs->first()->setValue(u"startTime", day.addDays(100));
    EXPECT_FALSE(greatest().has_value());
}
