/*
 * Exercises what an object context announces and what its objects hold after a save, a rollback or
 * a refresh. The fixture collects the change sets sent by objectsDidChange, so a test can make
 * edits, end the batch through the event loop or processPendingChanges, and compare what arrived.
 * The list grows for the whole test, so it is cleared before a later batch is counted. Rollback
 * and refresh are judged by reading the objects themselves.
 */
#include "StoreTestModel.h"

#include "core/store/ObjectContext.h"
#include "support/TempDir.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::store;
using namespace vorn::store::test;

namespace {

struct ObjectContextSignals : StoreTest {
    QList<ChangeSet> batches;
    QList<ChangeSet> saves;

    void SetUp() override {
        // Connected without a receiver object, the lambda runs inside the emit, so the batch is in
        // the list as soon as processPendingChanges returns.
        QObject::connect(context.get(), &ObjectContext::objectsDidChange,
                         [this](const ChangeSet& c) { batches.append(c); });
    }
};

} // namespace

TEST_F(ObjectContextSignals, OneSignalPerBatchOfChanges) {
    ManagedObject* a = context->insert(QStringLiteral("Folder"));
    ManagedObject* b = context->insert(QStringLiteral("Folder"));
    a->setValue(u"name", QStringLiteral("a"));
    EXPECT_TRUE(batches.isEmpty()); // the batch ends when the event loop turns
    QCoreApplication::processEvents();
    ASSERT_EQ(batches.size(), 1);
    EXPECT_EQ(batches[0].inserted.size(), 2);
    EXPECT_TRUE(batches[0].updated.isEmpty()); // changes to new objects are part of their insert
    ASSERT_TRUE(context->save().ok());
    // Drops what the inserts and the save announced, so the count of one below covers the later
    // edits alone.
    batches.clear();

    a->setValue(u"name", QStringLiteral("renamed"));
    ManagedObject* item = context->insert(QStringLiteral("Item"));
    b->addToMany(u"items", item);
    // Renamed and deleted in one batch, this object must be listed as deleted only, not as updated
    // too.
    context->deleteObject(a);
    context->processPendingChanges();
    ASSERT_EQ(batches.size(), 1);
    EXPECT_EQ(batches[0].inserted, QList<ManagedObject*>({item}));
    EXPECT_EQ(batches[0].deleted, QList<ManagedObject*>({a}));
    EXPECT_EQ(batches[0].updated.value(b), QSet<QString>({QStringLiteral("items")}));
    EXPECT_FALSE(batches[0].updated.contains(a));
}

TEST_F(ObjectContextSignals, DidSaveStillLetsDeletedObjectsBeRead) {
    ManagedObject* script = context->insert(QStringLiteral("RunScript"));
    ManagedObject* list = context->insert(QStringLiteral("Root"));
    ManagedObject* leaf = context->insert(QStringLiteral("PathRoot"));
    leaf->setValue(u"uuid", QStringLiteral("LEAF"));
    list->addToMany(u"containedRoots", leaf);
    script->addToMany(u"roots", list);
    ASSERT_TRUE(context->save().ok());

    QStringList leafUUIDs;
    // Reads the links of deleted objects while the signal runs and keeps strings rather than
    // pointers, so the check after the save needs none of those objects.
    QObject::connect(context.get(), &ObjectContext::didSave, [&](const ChangeSet& c) {
        for (ManagedObject* o : c.deleted)
            if (o->isKindOf(u"Root"))
                for (ManagedObject* contained : o->toMany(u"containedRoots"))
                    leafUUIDs << contained->value(u"uuid").toString();
    });
    context->deleteObject(list);
    ASSERT_TRUE(context->save().ok());
    EXPECT_EQ(leafUUIDs, QStringList({"LEAF"}));
    // The delete also took the list out of the script's links, though the script itself was never
    // edited.
    EXPECT_TRUE(script->toMany(u"roots").isEmpty());
}

TEST_F(ObjectContextSignals, RollbackRestoresTheStoredState) {
    ManagedObject* folder = context->insert(QStringLiteral("Folder"));
    folder->setValue(u"name", QStringLiteral("kept"));
    ManagedObject* item = context->insert(QStringLiteral("Item"));
    folder->addToMany(u"items", item);
    ASSERT_TRUE(context->save().ok());

    folder->setValue(u"name", QStringLiteral("changed"));
    // Links from the item's side; rollback must undo the folder's end too, leaving just the stored
    // item in it.
    context->insert(QStringLiteral("Item"))->setToOne(u"folder", folder);
    context->deleteObject(item);
    EXPECT_TRUE(context->hasChanges());
    context->rollback();
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(folder->value(u"name").toString(), QStringLiteral("kept"));
    EXPECT_FALSE(item->isDeleted());
    EXPECT_EQ(folder->toMany(u"items"), QList<ManagedObject*>({item}));
}

TEST_F(ObjectContextSignals, RefreshDropsOrKeepsLocalChanges) {
    ManagedObject* folder = context->insert(QStringLiteral("Folder"));
    folder->setValue(u"name", QStringLiteral("stored"));
    ASSERT_TRUE(context->save().ok());
    auto other = f.newContext();
    // The lookup by ID finds the row because the first context has already saved it.
    ManagedObject* there = *other->existingObjectWithID(folder->objectID());
    there->setValue(u"name", QStringLiteral("elsewhere"));
    ASSERT_TRUE(other->save().ok());

    folder->setValue(u"name", QStringLiteral("local"));
    // With true, the unsaved "local" outlives the newer stored "elsewhere".
    context->refresh(folder, true);
    EXPECT_EQ(folder->value(u"name").toString(), QStringLiteral("local"));
    EXPECT_TRUE(context->hasChanges());
    ASSERT_TRUE(context->save().ok()); // no conflict: the merge already took the stored row
    context->refresh(folder, false);
    EXPECT_TRUE(folder->isFault());
    EXPECT_EQ(folder->value(u"name").toString(), QStringLiteral("local"));

    folder->setValue(u"name", QStringLiteral("dropped"));
    // With false, the unsaved "dropped" is lost and the next read gives the saved "local".
    context->refresh(folder, false);
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(folder->value(u"name").toString(), QStringLiteral("local"));
}
