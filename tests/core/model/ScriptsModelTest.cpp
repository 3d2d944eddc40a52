/*
 * Checks the scripts model as a whole against a real store: that its concrete entities can be
 * saved and fetched, which values new objects start with, what is left out of the store, and what
 * a deletion takes along. Objects are inserted through the fixture's context and written by
 * save(). Where the stored state matters, a second context on the same store reads them back, so
 * that values held only in memory cannot satisfy the test.
 */
#include "ModelFixture.h"

#include "core/model/RunScript.h"
#include "core/model/Settings.h"
#include "core/store/FetchRequest.h"
#include "core/util/UniqueID.h"

using namespace vorn;
using vorn::test::ModelFixture;

using ScriptsModel = ModelFixture;

TEST_F(ScriptsModel, EveryConcreteEntityRoundTripsThroughAStore) {
    int inserted = 0;
    for (const store::Entity* entity : model.entities()) {
        if (entity->isAbstract()) continue;
        context->insert(entity->name());
        ++inserted;
    }
    save();
    // A lower bound, so that the test cannot pass by looping over an empty or badly shortened
    // model. New entities do not break it.
    EXPECT_GE(inserted, 40);

    // A second context sees every object under its own entity.
    auto reader = store::ObjectContext::create(objectStore).value();
    for (const store::Entity* entity : model.entities()) {
        if (entity->isAbstract()) continue;
        // Subentities are left out so that the count is exactly one for each entity; otherwise an
        // entity with concrete children would also return their objects.
        auto fetched = reader->fetch(
            store::FetchRequest{.entityName = entity->name(), .includeSubentities = false});
        ASSERT_TRUE(fetched.ok());
        EXPECT_EQ(fetched->size(), 1) << entity->name().toStdString();
    }
}

TEST_F(ScriptsModel, NewScriptsAndRootsGetIdentifiersAndTheUntitledName) {
    auto* script = insert<model::RunScript>("RunScript");
    EXPECT_TRUE(isCanonicalUuid(script->uuid()));
    EXPECT_EQ(script->name(), QStringLiteral("Untitled"));
    EXPECT_EQ(script->runStatus(), 0);
    EXPECT_TRUE(isCanonicalUuid(insert("Root")->value(u"uuid").toString()));
    EXPECT_TRUE(isCanonicalUuid(insert("RunLog")->value(u"uuid").toString()));
}

TEST_F(ScriptsModel, OpenRootPathsAreNeverStored) {
    auto* root = insert("PathRoot");
    // Both paths get the same value, so the only difference after the round trip is that
    // localFSPath is dropped and lastSeenFSPath kept.
    root->setValue(u"localFSPath", QStringLiteral("/mnt/backup"));
    root->setValue(u"lastSeenFSPath", QStringLiteral("/mnt/backup"));
    save();
    auto reader = store::ObjectContext::create(objectStore).value();
    auto roots = reader->fetch(QStringLiteral("PathRoot")).value();
    ASSERT_EQ(roots.size(), 1);
    EXPECT_TRUE(roots.first()->value(u"localFSPath").isNull());
    EXPECT_EQ(roots.first()->value(u"lastSeenFSPath").toString(), QStringLiteral("/mnt/backup"));
}

TEST_F(ScriptsModel, DeletingAScriptTakesItsSettingsRootsAndRunLogsAlong) {
    auto* script = insert<model::RunScript>("RunScript");
    script->setToOne(u"settings", insert("Settings"));
    auto* root = insert("PathRoot");
    // A nested root, reached only through its parent, shows that the deletion goes down more than
    // one level.
    root->addToMany(u"containedRoots", insert("PathRoot"));
    script->addToMany(u"roots", root);
    script->setToOne(u"masterRoot", root);
    script->addToMany(u"runLogs", insert("RunLog"));
    save();
    context->deleteObject(script);
    save();
    // The base entities are asked for, so a leftover RunScript, PathRoot or RunLog would be
    // counted too.
    for (const char* entity : {"Script", "Settings", "Root", "AbstractRunLog"})
        EXPECT_EQ(context->fetch(QString::fromLatin1(entity)).value().size(), 0) << entity;
}
