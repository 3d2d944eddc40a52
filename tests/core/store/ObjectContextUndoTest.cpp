/*
 * Exercises undo and redo on an object context. Edits up to a processPendingChanges call make one
 * step, and undo or redo moves over that whole step, links and inserted objects included. Steps
 * also outlive a save: undoing a saved delete makes the object live again, and the next save
 * writes its row anew.
 */
#include "StoreTestModel.h"

#include "core/store/ObjectContext.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::store;
using namespace vorn::store::test;

namespace {

struct ObjectContextUndo : StoreTest {
    void SetUp() override { context->setUndoEnabled(true); }
};

} // namespace

TEST_F(ObjectContextUndo, EachBatchIsOneStepBothWays) {
    ManagedObject* folder = context->insert(QStringLiteral("Folder"));
    folder->setValue(u"name", QStringLiteral("one"));
    // Closes step one, the insert with the name "one"; the rename, the item and its link become
    // step two.
    context->processPendingChanges();
    folder->setValue(u"name", QStringLiteral("two"));
    ManagedObject* item = context->insert(QStringLiteral("Item"));
    folder->addToMany(u"items", item);
    context->processPendingChanges();

    ASSERT_TRUE(context->canUndo());
    context->undo();
    EXPECT_EQ(folder->value(u"name").toString(), QStringLiteral("one"));
    EXPECT_TRUE(item->isDeleted());
    EXPECT_TRUE(folder->toMany(u"items").isEmpty());
    ASSERT_TRUE(context->canRedo());
    context->redo();
    EXPECT_EQ(folder->value(u"name").toString(), QStringLiteral("two"));
    EXPECT_FALSE(item->isDeleted());
    EXPECT_EQ(folder->toMany(u"items"), QList<ManagedObject*>({item}));
    // After the redo, the first undo takes back step two and the second the folder's insert.
    // Nothing was ever saved, so no change is left.
    context->undo();
    context->undo();
    EXPECT_TRUE(folder->isDeleted());
    EXPECT_FALSE(context->hasChanges());
    EXPECT_FALSE(context->canUndo());
}

TEST_F(ObjectContextUndo, UndoingASavedDeleteBringsTheObjectAndItsLinksBack) {
    ManagedObject* script = context->insert(QStringLiteral("RunScript"));
    ManagedObject* root = context->insert(QStringLiteral("PathRoot"));
    root->setValue(u"path", QStringLiteral("/data"));
    script->addToMany(u"roots", root);
    ASSERT_TRUE(context->save().ok());
    // Forgets the steps of the setup, so the delete is the only one left to undo.
    context->clearUndoStack();

    context->deleteObject(root);
    context->processPendingChanges();
    ASSERT_TRUE(context->save().ok());
    EXPECT_EQ(sqliteShell(f.store->path(), QStringLiteral("SELECT count(*) FROM Root;")),
              QStringLiteral("0"));
    ASSERT_TRUE(
        context->save().ok()); // a second save empties the graveyard, but undo still holds the root

    context->undo();
    EXPECT_FALSE(root->isDeleted());
    EXPECT_EQ(script->toMany(u"roots"), QList<ManagedObject*>({root}));
    ASSERT_TRUE(context->save().ok());
    // Read from the file: the row is back with its path, and the 1 says that its link to the
    // script is set.
    EXPECT_EQ(
        sqliteShell(f.store->path(), QStringLiteral("SELECT path, script IS NOT NULL FROM Root;")),
        QStringLiteral("/data|1"));
}

TEST_F(ObjectContextUndo, OffByDefault) {
    // Uses a context of its own, as the fixture has already switched undo on in the shared one.
    auto plain = f.newContext();
    plain->insert(QStringLiteral("Folder"));
    plain->processPendingChanges();
    EXPECT_FALSE(plain->canUndo());
}
