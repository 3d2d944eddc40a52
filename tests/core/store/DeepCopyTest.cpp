/*
 * Copies a script together with the objects it reaches and checks the shape of the result. The
 * graph has a root reached by two relationships, and a run log and a batch script that point at
 * the script from outside. Both graphs are then saved to the same store, so the rows can be
 * counted from the file.
 */
#include "StoreTestModel.h"

#include "core/store/DeepCopy.h"
#include "core/store/ObjectContext.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::store;
using namespace vorn::store::test;

TEST(DeepCopy, CopiesTheSubgraphOnceEachLeavingOutTheNamedKeys) {
    vorn::test::TempDir dir;
    StoreFixture f(dir.filePath(QStringLiteral("s.vorndata")));
    auto context = f.newContext();
    ManagedObject* script = context->insert(QStringLiteral("RunScript"));
    script->setValue(u"name", QStringLiteral("Work"));
    ManagedObject* settings = context->insert(QStringLiteral("Settings"));
    settings->setValue(u"runAsUser", 501);
    script->setToOne(u"settings", settings);
    ManagedObject* volume = context->insert(QStringLiteral("VolumeRoot"));
    ManagedObject* path = context->insert(QStringLiteral("PathRoot"));
    path->setValue(u"path", QStringLiteral("/Work"));
    volume->addToMany(u"containedRoots", path);
    script->addToMany(u"roots", volume);
    script->setToOne(u"masterRoot", volume); // reached twice
    ManagedObject* log = context->insert(QStringLiteral("RunLog"));
    // The log and the batch reach the script from outside, so the script has inverse relationships
    // leading back to them. Following these would pull both into the copy, which is why their keys
    // are named below.
    log->setToOne(u"script", script);
    ManagedObject* batch = context->insert(QStringLiteral("BatchScript"));
    batch->addToMany(u"scripts", script);
    ASSERT_TRUE(context->save().ok());

    // Filled by deepCopy with one entry for each object copied. The volume is found through both
    // roots and masterRoot but counts once, so the size is 4 and not 5.
    QHash<ManagedObject*, ManagedObject*> identity;
    ManagedObject* copy = deepCopy(
        script,
        {.keysNotFollowed = {QStringLiteral("enclosingBatchScripts"), QStringLiteral("runLogs")},
         .attributesNotCopied = {QStringLiteral("uuid")}},
        &identity);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, script);
    EXPECT_EQ(copy->entityName(), QStringLiteral("RunScript"));
    EXPECT_EQ(copy->value(u"name").toString(), QStringLiteral("Work"));
    // With uuid left out, the copy keeps the value it was given when it was inserted.
    EXPECT_NE(copy->value(u"uuid").toString(),
              script->value(u"uuid").toString()); // awakeFromInsert's own
    EXPECT_EQ(identity.size(), 4);                // script, settings, volume, path
    ManagedObject* copiedSettings = copy->toOne(u"settings");
    ASSERT_TRUE(copiedSettings);
    EXPECT_NE(copiedSettings, settings);
    EXPECT_EQ(copiedSettings->value(u"runAsUser").toInt(), 501);
    ASSERT_EQ(copy->toMany(u"roots").size(), 1);
    ManagedObject* copiedVolume = copy->toMany(u"roots").first();
    EXPECT_EQ(copy->toOne(u"masterRoot"), copiedVolume); // one copy for both paths
    EXPECT_EQ(copiedVolume->toMany(u"containedRoots").first()->value(u"path").toString(),
              QStringLiteral("/Work"));
    EXPECT_TRUE(copy->toMany(u"runLogs").isEmpty());
    EXPECT_TRUE(copy->toMany(u"enclosingBatchScripts").isEmpty());
    // The original is untouched.
    EXPECT_EQ(script->toMany(u"roots").first(), volume);
    // The batch still lists one script: the copy did not join it through the inverse.
    EXPECT_EQ(batch->toMany(u"scripts").size(), 1);
    // Saving shows that the copy is a valid graph in the store. The Root table then has four rows,
    // the volume and the path with a copy of each, since sub-entities are kept in their root
    // entity's table.
    ASSERT_TRUE(context->save().ok());
    EXPECT_EQ(sqliteShell(f.store->path(), QStringLiteral("SELECT count(*) FROM Root;")),
              QStringLiteral("4"));
}
