/*
 * Tests a context whose parent is another context instead of the store. Edits made in the child
 * stay there until commit() hands them to the parent, and they reach the database only when the
 * parent saves. Objects are not shared between the two: each context has its own object for a row,
 * and the object ID is what links them. The tests also cover a child thrown away without a commit
 * and a child that reads what its parent has not saved yet.
 */
#include "StoreTestModel.h"

#include "core/store/ObjectContext.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::store;
using namespace vorn::store::test;

namespace {

// Starts each test with one script owning one root, already saved, so the parent has no changes of
// its own and whatever hasChanges() reports later comes from the test. The name main is a
// reference to the inherited context, not a second owner.
struct ChildContext : StoreTest {
    std::unique_ptr<ObjectContext>& main = context;
    ManagedObject* script = nullptr;
    ManagedObject* root = nullptr;

    void SetUp() override {
        script = main->insert(QStringLiteral("RunScript"));
        root = main->insert(QStringLiteral("PathRoot"));
        root->setValue(u"path", QStringLiteral("/old"));
        root->setValue(u"order", 1);
        script->addToMany(u"roots", root);
        ASSERT_TRUE(main->save().ok());
    }
};

} // namespace

// The root editor's way: edit in a scratch context, commit to the parent, save there.
TEST_F(ChildContext, ChangesReachTheParentOnlyOnCommit) {
    auto scratch = main->makeChildContext();
    EXPECT_EQ(scratch->parentContext(), main.get());
    ManagedObject* r = *scratch->existingObjectWithID(root->objectID());
    ASSERT_NE(r, root);
    EXPECT_EQ(r->value(u"path").toString(), QStringLiteral("/old"));
    // Following a relationship from a child's object stays in the child: s has the script's ID but
    // is the object to edit here.
    ManagedObject* s = r->toOne(u"script");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->objectID(), script->objectID());

    r->setValue(u"path", QStringLiteral("/new"));
    ManagedObject* added = scratch->insert(QStringLiteral("VolumeRoot"));
    added->setValue(u"order", 2);
    s->addToMany(u"roots", added);
    // This root hangs on another object that is itself new, so the commit has to carry over a link
    // between two unsaved objects.
    ManagedObject* nested = scratch->insert(QStringLiteral("PathRoot"));
    added->addToMany(u"containedRoots", nested);
    EXPECT_EQ(root->value(u"path").toString(), QStringLiteral("/old"));
    EXPECT_EQ(script->toMany(u"roots").size(), 1);

    ASSERT_TRUE(scratch->commit().ok());
    EXPECT_FALSE(scratch->hasChanges());
    EXPECT_EQ(root->value(u"path").toString(), QStringLiteral("/new"));
    ASSERT_EQ(script->toMany(u"roots").size(), 2);
    // The child's ID for the new object also finds its counterpart in the parent, before anything
    // is saved.
    ManagedObject* addedInMain = main->objectWithID(added->objectID());
    ASSERT_TRUE(addedInMain);
    EXPECT_EQ(addedInMain->entityName(), QStringLiteral("VolumeRoot"));
    EXPECT_EQ(addedInMain->toMany(u"containedRoots").size(), 1);
    EXPECT_TRUE(main->hasChanges());
    ASSERT_TRUE(main->save().ok());
    EXPECT_EQ(
        sqliteShell(path, QStringLiteral("SELECT count(*) FROM Root WHERE script IS NOT NULL;")),
        QStringLiteral("2"));
    // The nested root is a PathRoot as well, but it belongs to the volume and has no script, so
    // the condition leaves just the edited row.
    EXPECT_EQ(
        sqliteShell(
            path, QStringLiteral(
                      "SELECT path FROM Root WHERE _entity = 'PathRoot' AND script IS NOT NULL;")),
        QStringLiteral("/new"));
}

TEST_F(ChildContext, ADroppedScratchContextLeavesTheParentAlone) {
    {
        // The scope ends without a commit, so the change, the deletion and the insertion must all
        // vanish with the child.
        auto scratch = main->makeChildContext();
        ManagedObject* r = *scratch->existingObjectWithID(root->objectID());
        r->setValue(u"path", QStringLiteral("/abandoned"));
        scratch->deleteObject(r);
        scratch->insert(QStringLiteral("Root"));
    }
    EXPECT_FALSE(main->hasChanges());
    EXPECT_EQ(root->value(u"path").toString(), QStringLiteral("/old"));
}

TEST_F(ChildContext, ChildFetchesSeeTheParentsUnsavedChangesAndDeletesReachIt) {
    // The saved row still has order 1, so the predicate below can match this root only through the
    // parent's value in memory.
    root->setValue(u"order", 5);
    ManagedObject* unsaved = main->insert(QStringLiteral("Root"));
    unsaved->setValue(u"order", 6);
    auto scratch = main->makeChildContext();
    auto roots = scratch->fetch(QStringLiteral("Root"), Predicate::greater("order", 4),
                                {{QStringLiteral("order")}});
    ASSERT_TRUE(roots.ok());
    ASSERT_EQ(roots->size(), 2);
    EXPECT_EQ(roots->at(0)->value(u"order").toInt(), 5);
    EXPECT_EQ(roots->at(1)->value(u"order").toInt(), 6);
    // Sorting by order puts the counterpart of root first. Its deletion must also take it out of
    // the script's roots in the parent, through the inverse.
    scratch->deleteObject(roots->at(0));
    ASSERT_TRUE(scratch->commit().ok());
    EXPECT_TRUE(root->isDeleted());
    EXPECT_TRUE(script->toMany(u"roots").isEmpty());
}

TEST_F(ChildContext, ObjectIDsFindTheChildsOwnNewObjectsToo) {
    auto scratch = main->makeChildContext();
    ManagedObject* fresh = scratch->insert(QStringLiteral("Root"));
    EXPECT_EQ(scratch->objectWithID(fresh->objectID()), fresh);
    // Before the commit the parent knows nothing of an object inserted in the child.
    EXPECT_EQ(main->objectWithID(fresh->objectID()), nullptr);
    ManagedObject* existing = scratch->objectWithID(root->objectID());
    ASSERT_TRUE(existing);
    EXPECT_EQ(existing->objectID(), root->objectID());
    ASSERT_TRUE(scratch->commit().ok());
    ASSERT_TRUE(main->save().ok());
    // After the parent saved, the committed object answers with the parent's permanent ID.
    EXPECT_FALSE(fresh->objectID().isTemporary());
    EXPECT_EQ(main->objectWithID(fresh->objectID())->objectID(), fresh->objectID());
}
