/*
 * Relationships are changed from one side and checked from the other: first in the context that
 * made the change, then in a new context or by SQL after a save. The cases run from one-to-many,
 * many-to-many and one-to-one links to delete rules, rows deleted elsewhere and lists with
 * thousands of members. An object belongs to its context, so a test that moves to another context
 * first saves, then looks up the counterpart by ID and uses only that one there. The shared
 * context, store and path come from the StoreTest base.
 */
#include "StoreTestModel.h"

#include "core/store/ObjectContext.h"
#include "core/store/StoreError.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::store;
using namespace vorn::store::test;

namespace {

struct ObjectContextRelationships : StoreTest {

    // Finds the counterpart of an object in another context by its ID, so the object must have
    // been saved before. A failed lookup is recorded with EXPECT and gives null, since the ASSERT
    // macros can't be used in a function that returns a value.
    ManagedObject* reload(ObjectContext& other, ManagedObject* o) {
        auto found = other.existingObjectWithID(o->objectID());
        EXPECT_TRUE(found.ok());
        return found.ok() ? *found : nullptr;
    }
    // Sorted, so that comparisons check which members a relationship has and not their order.
    static QStringList names(QList<ManagedObject*> objects) {
        QStringList out;
        for (ManagedObject* o : objects)
            out << o->value(u"name").toString();
        out.sort();
        return out;
    }
};

} // namespace

TEST_F(ObjectContextRelationships, OneToManyInversesAreKeptOnBothSidesAndStored) {
    ManagedObject* script = context->insert(QStringLiteral("RunScript"));
    ManagedObject* other = context->insert(QStringLiteral("RunScript"));
    ManagedObject* a = context->insert(QStringLiteral("PathRoot"));
    ManagedObject* b = context->insert(QStringLiteral("VolumeRoot"));
    a->setValue(u"name", QStringLiteral("a"));
    b->setValue(u"name", QStringLiteral("b"));
    script->addToMany(u"roots", a); // from the to-many side
    b->setToOne(u"script", script); // from the to-one side
    // Only the script's list was given this root, so its to-one must have been set by the inverse.
    EXPECT_EQ(a->toOne(u"script"), script);
    EXPECT_EQ(names(script->toMany(u"roots")), QStringList({"a", "b"}));
    ASSERT_TRUE(context->save().ok());

    auto fresh = f.newContext();
    ManagedObject* s = reload(*fresh, script);
    EXPECT_EQ(names(s->toMany(u"roots")), QStringList({"a", "b"}));
    ManagedObject* fb = reload(*fresh, b);
    // Comparing pointers works because a context hands out one object per ID; the same holds for
    // the other comparisons within one context below.
    EXPECT_EQ(fb->toOne(u"script"), s);

    // Moving a member to another owner takes it out of the first.
    b->setToOne(u"script", other);
    EXPECT_EQ(names(script->toMany(u"roots")), QStringList({"a"}));
    EXPECT_EQ(names(other->toMany(u"roots")), QStringList({"b"}));
    other->removeFromMany(u"roots", b);
    EXPECT_EQ(b->toOne(u"script"), nullptr);
    // At this point "a" still belongs to the first script and "b" to none. Replacing the whole
    // list must therefore also take "a" from its former owner, which isn't touched directly.
    other->setToMany(u"roots", {a, b});
    EXPECT_TRUE(script->toMany(u"roots").isEmpty());
    ASSERT_TRUE(context->save().ok());

    auto third = f.newContext();
    EXPECT_TRUE(reload(*third, script)->toMany(u"roots").isEmpty());
    EXPECT_EQ(names(reload(*third, other)->toMany(u"roots")), QStringList({"a", "b"}));
}

TEST_F(ObjectContextRelationships, AToManyChangedThroughItsInverseBeforeItIsReadStillCounts) {
    ManagedObject* script = context->insert(QStringLiteral("RunScript"));
    ManagedObject* a = context->insert(QStringLiteral("Root"));
    a->setValue(u"name", QStringLiteral("a"));
    script->addToMany(u"roots", a);
    ASSERT_TRUE(context->save().ok());
    auto fresh = f.newContext();
    ManagedObject* s = fresh->objectWithID(script->objectID());
    ManagedObject* b = fresh->insert(QStringLiteral("Root"));
    b->setValue(u"name", QStringLiteral("b"));
    b->setToOne(u"script", s); // s's roots haven't been read yet
    // The list must combine the stored member "a" with "b", which exists only in this context and
    // isn't saved.
    EXPECT_EQ(names(s->toMany(u"roots")), QStringList({"a", "b"}));
    ManagedObject* fa = fresh->objectWithID(a->objectID());
    fa->setToOne(u"script", nullptr);
    // By now the list has been read, so this checks the other case: a change through the inverse
    // must also reach a list that is already loaded.
    EXPECT_EQ(names(s->toMany(u"roots")), QStringList({"b"}));
}

TEST_F(ObjectContextRelationships, ManyToManyLivesInAJoinTableAndKeepsBothSides) {
    ManagedObject* batch = context->insert(QStringLiteral("BatchScript"));
    ManagedObject* batch2 = context->insert(QStringLiteral("BatchScript"));
    ManagedObject* s1 = context->insert(QStringLiteral("RunScript"));
    ManagedObject* s2 = context->insert(QStringLiteral("RunScript"));
    s1->setValue(u"name", QStringLiteral("s1"));
    s2->setValue(u"name", QStringLiteral("s2"));
    batch->setValue(u"name", QStringLiteral("batch"));
    batch2->setValue(u"name", QStringLiteral("batch2"));
    // Three pairs are made, from either side: batch with s1, batch with s2, and batch2 with s2.
    // Each pair takes one row of the join table whichever side made it, hence the count of 3.
    batch->addToMany(u"scripts", s1);
    s2->addToMany(u"enclosingBatchScripts", batch);
    s2->addToMany(u"enclosingBatchScripts", batch2);
    EXPECT_EQ(names(batch->toMany(u"scripts")), QStringList({"s1", "s2"}));
    EXPECT_EQ(names(s1->toMany(u"enclosingBatchScripts")), QStringList({"batch"}));
    ASSERT_TRUE(context->save().ok());
    EXPECT_EQ(sqliteShell(path, QStringLiteral("SELECT count(*) FROM BatchScript_scripts;")),
              QStringLiteral("3"));

    auto fresh = f.newContext();
    ManagedObject* b = reload(*fresh, batch);
    EXPECT_EQ(names(b->toMany(u"scripts")), QStringList({"s1", "s2"}));
    EXPECT_EQ(names(reload(*fresh, s2)->toMany(u"enclosingBatchScripts")),
              QStringList({"batch", "batch2"}));
    // Drops just the pair of batch and s1, so 2 of the 3 rows remain.
    b->removeFromMany(u"scripts", reload(*fresh, s1));
    EXPECT_TRUE(reload(*fresh, s1)->toMany(u"enclosingBatchScripts").isEmpty());
    ASSERT_TRUE(fresh->save().ok());
    EXPECT_EQ(sqliteShell(path, QStringLiteral("SELECT count(*) FROM BatchScript_scripts;")),
              QStringLiteral("2"));
}

TEST_F(ObjectContextRelationships, OneToOneTakesTheNewPartnerFromItsFormerOwner) {
    ManagedObject* s1 = context->insert(QStringLiteral("RunScript"));
    ManagedObject* s2 = context->insert(QStringLiteral("RunScript"));
    ManagedObject* settings = context->insert(QStringLiteral("Settings"));
    settings->setValue(u"runAsUser", 501);
    s1->setToOne(u"settings", settings);
    EXPECT_EQ(settings->toOne(u"script"), s1);
    ASSERT_TRUE(context->save().ok());
    auto fresh = f.newContext();
    EXPECT_EQ(reload(*fresh, settings)->toOne(u"script"), reload(*fresh, s1));
    EXPECT_EQ(reload(*fresh, s1)->toOne(u"settings"), reload(*fresh, settings));

    // A one-to-one partner can have one owner only. Giving the settings to s2 must clear s1's side
    // as well, or both scripts would claim them.
    settings->setToOne(u"script", s2);
    EXPECT_EQ(s1->toOne(u"settings"), nullptr);
    EXPECT_EQ(s2->toOne(u"settings"), settings);
    ASSERT_TRUE(context->save().ok());
    auto third = f.newContext();
    EXPECT_EQ(reload(*third, s1)->toOne(u"settings"), nullptr);
    EXPECT_EQ(reload(*third, s2)->toOne(u"settings"), reload(*third, settings));
}

TEST_F(ObjectContextRelationships, ARelationshipWithoutInverseAndKeyPaths) {
    ManagedObject* script = context->insert(QStringLiteral("RunScript"));
    ManagedObject* root = context->insert(QStringLiteral("VolumeRoot"));
    root->setValue(u"volumeUUID", QStringLiteral("V-1"));
    script->setToOne(u"masterRoot", root);
    ManagedObject* settings = context->insert(QStringLiteral("Settings"));
    settings->setValue(u"runAsUser", 0);
    settings->setValue(u"schedulingEnabled", true);
    // A to-one can also be set through the generic setter, with the object pointer wrapped in a
    // QVariant; the key path read below shows that the link was stored.
    script->setValue(u"settings", QVariant::fromValue(settings));
    ASSERT_TRUE(context->save().ok());
    auto fresh = f.newContext();
    ManagedObject* s = reload(*fresh, script);
    EXPECT_EQ(s->valueForKeyPath(u"masterRoot.volumeUUID").toString(), QStringLiteral("V-1"));
    EXPECT_TRUE(s->valueForKeyPath(u"settings.schedulingEnabled").toBool());
    // The path goes from the settings to the script and its master root, whose parentRoot was
    // never set. A missing object along the way gives an invalid QVariant, not an exception.
    EXPECT_FALSE(
        reload(*fresh, settings)->valueForKeyPath(u"script.masterRoot.parentRoot.name").isValid());
    // An unknown key, or an object whose entity doesn't fit the relationship, throws at the call
    // itself; it doesn't wait for a save to return an error.
    EXPECT_THROW(s->value(u"noSuchKey"), InternalErrorException);
    EXPECT_THROW(s->setToOne(u"masterRoot", reload(*fresh, settings)), InternalErrorException);
}

TEST_F(ObjectContextRelationships, EachDeleteRule) {
    // Cascade: a script takes its settings, run logs and roots (and their nested roots) along.
    ManagedObject* script = context->insert(QStringLiteral("RunScript"));
    ManagedObject* settings = context->insert(QStringLiteral("Settings"));
    settings->setValue(u"runAsUser", 0);
    script->setToOne(u"settings", settings);
    ManagedObject* log = context->insert(QStringLiteral("RunLog"));
    log->setToOne(u"script", script);
    ManagedObject* list = context->insert(QStringLiteral("Root"));
    ManagedObject* nested = context->insert(QStringLiteral("PathRoot"));
    // The nested root hangs on the list and not on the script, so the cascade reaches it only by
    // going on through the list.
    list->addToMany(u"containedRoots", nested);
    script->addToMany(u"roots", list);
    // Nullify: a batch loses the deleted member and is kept.
    ManagedObject* batch = context->insert(QStringLiteral("BatchScript"));
    batch->addToMany(u"scripts", script);
    // Deny and no action on a folder.
    ManagedObject* folder = context->insert(QStringLiteral("Folder"));
    ManagedObject* item = context->insert(QStringLiteral("Item"));
    ManagedObject* note = context->insert(QStringLiteral("Note"));
    folder->addToMany(u"items", item);
    folder->addToMany(u"notes", note);
    ASSERT_TRUE(context->save().ok());

    auto fresh = f.newContext();
    ManagedObject* s = reload(*fresh, script);
    fresh->deleteObject(s);
    // Checked before the save: the cascade marks the dependent objects as soon as deleteObject is
    // called, though this context hadn't looked them up.
    for (ManagedObject* o : {settings, log, list, nested})
        EXPECT_TRUE(fresh->objectWithID(o->objectID())->isDeleted())
            << o->entityName().toStdString();
    ManagedObject* b = reload(*fresh, batch);
    EXPECT_FALSE(b->isDeleted());
    EXPECT_TRUE(b->toMany(u"scripts").isEmpty());
    // The deleted script still shows what it held.
    EXPECT_EQ(s->toMany(u"roots").size(), 1);
    ASSERT_TRUE(fresh->save().ok());
    // The one remaining Script row is the batch, which shares that table with the run scripts. The
    // join table is empty, because nullifying the batch's link removes its row there.
    EXPECT_EQ(
        sqliteShell(
            path,
            QStringLiteral("SELECT (SELECT count(*) FROM Script), (SELECT count(*) FROM Settings), "
                           "(SELECT count(*) FROM RunLog), (SELECT count(*) FROM Root), "
                           "(SELECT count(*) FROM BatchScript_scripts);")),
        QStringLiteral("1|0|0|0|0"));

    // Deny: the folder can't go while it holds an item; once the item is gone it can.
    ManagedObject* fo = reload(*fresh, folder);
    fresh->deleteObject(fo);
    // The deletion itself is accepted; the deny rule is checked by the save, whose error names the
    // relationship that stands in the way.
    Status denied = fresh->save();
    ASSERT_FALSE(denied.ok());
    EXPECT_EQ(denied.error().code(), kStoreValidationFailed);
    EXPECT_EQ(denied.error().userInfo().value(QStringLiteral("relationship")).toString(),
              QStringLiteral("items"));
    // The folder stays marked as deleted after the refused save, so deleting the item is enough
    // and the folder isn't deleted a second time.
    fresh->deleteObject(reload(*fresh, item));
    ASSERT_TRUE(fresh->save().ok());
    // No action: the note still names the deleted folder's row, which reads as none.
    auto third = f.newContext();
    ManagedObject* n = reload(*third, note);
    EXPECT_EQ(sqliteShell(path, QStringLiteral("SELECT folder IS NOT NULL FROM Note;")),
              QStringLiteral("1"));
    EXPECT_EQ(n->toOne(u"folder"), nullptr);
}

TEST_F(ObjectContextRelationships, ALinkToARowAnotherConnectionDeletedIsSavedAsNone) {
    ManagedObject* script = context->insert(QStringLiteral("RunScript"));
    ASSERT_TRUE(context->save().ok());
    auto engine = f.newContext();
    // Looked up before the other context deletes the script, so this context still holds an object
    // for a row that will be gone.
    ManagedObject* s = reload(*engine, script);
    context->deleteObject(script);
    ASSERT_TRUE(context->save().ok());
    ManagedObject* log = engine->insert(QStringLiteral("RunLog"));
    log->setToOne(u"script", s);
    ASSERT_TRUE(engine->save().ok());
    // The save stores NULL instead of the key of a missing row, and the log in memory is brought
    // in line with it.
    EXPECT_EQ(sqliteShell(path, QStringLiteral("SELECT script IS NULL FROM RunLog;")),
              QStringLiteral("1"));
    EXPECT_EQ(log->toOne(u"script"), nullptr);
}

TEST_F(ObjectContextRelationships, ALongToManyStaysRightThroughAddsAndRemovals) {
    ManagedObject* folder = context->insert(QStringLiteral("Folder"));
    ASSERT_TRUE(context->save().ok());
    // Read the members first, so that every change below goes through the loaded list.
    ASSERT_TRUE(folder->toMany(u"items").isEmpty());
    std::vector<ManagedObject*> items;
    for (int i = 0; i < 2000; ++i) {
        ManagedObject* item = context->insert(QStringLiteral("Item"));
        item->setValue(u"name", QString::number(i));
        item->setToOne(u"folder", folder);
        items.push_back(item);
    }
    folder->addToMany(u"items", items[5]); // already a member: no duplicate
    // Removes the 1000 items with even numbers. Deleting item 1 next leaves the odd ones from 3 to
    // 1999, 999 in all.
    for (int i = 0; i < 2000; i += 2)
        folder->removeFromMany(u"items", items[size_t(i)]);
    context->deleteObject(items[1]);
    QStringList expected;
    for (int i = 3; i < 2000; i += 2)
        expected << QString::number(i);
    // The names are sorted as text, as names() does it, so "11" comes before "3"; the numeric
    // order of the loop wouldn't match.
    expected.sort();
    EXPECT_EQ(names(folder->toMany(u"items")), expected);
    ASSERT_TRUE(context->save().ok());

    auto fresh = f.newContext();
    EXPECT_EQ(names(reload(*fresh, folder)->toMany(u"items")), expected);
}

TEST_F(ObjectContextRelationships, ManyNewObjectsDeletedBeforeTheSaveLeaveNoRows) {
    ManagedObject* folder = context->insert(QStringLiteral("Folder"));
    std::vector<ManagedObject*> notes;
    for (int i = 0; i < 3000; ++i) {
        ManagedObject* note = context->insert(QStringLiteral("Note"));
        note->setValue(u"text", QString::number(i));
        note->setToOne(u"folder", folder);
        notes.push_back(note);
    }
    // Keeps every third note: 0, 3 and so on up to 2997, which makes 1000. With the folder,
    // inserted first, 1001 new objects are left, and the one at index 1000 is note 3 * 999 = 2997.
    for (int i = 0; i < 3000; ++i)
        if (i % 3 != 0) context->deleteObject(notes[size_t(i)]);
    // The new objects that are left keep their order.
    const QList<ManagedObject*> inserted = context->insertedObjects();
    ASSERT_EQ(inserted.size(), 1001);
    EXPECT_EQ(inserted[0], folder);
    EXPECT_EQ(inserted[1], notes[0]);
    EXPECT_EQ(inserted[1000], notes[2997]);
    ASSERT_TRUE(context->save().ok());
    // The numbers are stored as text, so they are cast first; compared as text, the largest would
    // be "999" and not "2997".
    EXPECT_EQ(sqliteShell(path, QStringLiteral("SELECT count(*), min(CAST(text AS INTEGER)), "
                                               "max(CAST(text AS INTEGER)) FROM Note;")),
              QStringLiteral("1000|0|2997"));
}

TEST_F(ObjectContextRelationships, SavingAChangeKeepsToOnesThatWereNeverRead) {
    ManagedObject* script = context->insert(QStringLiteral("RunScript"));
    ManagedObject* log = context->insert(QStringLiteral("RunLog"));
    log->setToOne(u"script", script);
    ASSERT_TRUE(context->save().ok());

    auto fresh = f.newContext();
    auto logs = fresh->fetch(QStringLiteral("RunLog"));
    ASSERT_EQ(logs->size(), 1);
    logs->first()->setValue(u"result", 7); // its script is never looked at
    ASSERT_TRUE(fresh->save().ok());
    // The script column must still hold 1, the key of the only script. If the save wrote a to-one
    // that hadn't been read as empty, the link would be lost here.
    EXPECT_EQ(sqliteShell(path, QStringLiteral("SELECT result, script FROM RunLog;")),
              QStringLiteral("7|1"));
}
