/*
 * Checks that copying a script copies the objects it refers to, once each, and leaves out the
 * relations named as outside. One script is copied twice: first partially with its identifiers
 * kept, then as a whole with new ones.
 */
#include "ModelFixture.h"

#include "core/model/Duplication.h"
#include "core/model/Root.h"
#include "core/model/RunScript.h"
#include "core/model/Settings.h"

using namespace vorn;

using Duplication = test::ModelFixture;

TEST_F(Duplication, CopiesAScriptOnceEachRenewingIdentifiersWhenAsked) {
    auto* script = insert<model::RunScript>("RunScript");
    script->setName(QStringLiteral("Photos"));
    auto* settings = insert<model::Settings>("Settings");
    // Set three days back so that the date on the copy, which is renewed, compares as clearly
    // later.
    const QDateTime edited = QDateTime::currentDateTime().addDays(-3);
    settings->setValue(u"lastScheduleModification", edited);
    script->setToOne(u"settings", settings);
    auto* root = insert<model::Root>("PathRoot");
    script->addToMany(u"roots", root);
    script->setToOne(u"masterRoot", root); // reached twice
    script->addToMany(u"runLogs", insert("RunLog"));
    const QSet<QString> outside = {QStringLiteral("runLogs"),
                                   QStringLiteral("enclosingBatchScripts")};

    auto* sameIds =
        dynamic_cast<model::RunScript*>(model::duplicatePartialMOSubgraph(script, false, outside));
    ASSERT_NE(sameIds, nullptr);
    EXPECT_NE(sameIds, script);
    EXPECT_EQ(sameIds->uuid(), script->uuid());
    EXPECT_EQ(sameIds->name(), QStringLiteral("Photos"));
    ASSERT_EQ(sameIds->rootsArray().size(), 1);
    // The root is reached through both roots and masterRoot, and both must lead to one and the
    // same copy, not to two copies or to the original.
    EXPECT_EQ(sameIds->masterRoot(), sameIds->rootsArray().first());
    EXPECT_NE(sameIds->masterRoot(), root);
    EXPECT_EQ(sameIds->toManyCount(u"runLogs"), 0);
    EXPECT_GT(sameIds->settings()->lastScheduleModification(), edited);

    auto* fresh = dynamic_cast<model::RunScript*>(model::duplicateMOSubgraph(script, true));
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh->uuid(), script->uuid());
    // New identifiers are given to the objects reached as well, not just to the script.
    EXPECT_NE(fresh->rootsArray().first()->uuid(), root->uuid());
    save();
}
