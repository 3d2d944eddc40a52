/*
 * Tests how a model is put together from entity descriptions and looked up by name. Building
 * resolves parents, inherited properties and inverses, and throws when the descriptions do not fit
 * together. A built model is a value: copies describe the same entities, but the C++ classes set
 * for them belong to one copy. The registry hands out models by version name and reports an
 * unknown name as an error result instead of throwing.
 */
#include "StoreTestModel.h"

#include "core/store/Model.h"
#include "core/store/ModelRegistry.h"
#include "core/store/StoreError.h"

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::store;
using namespace vorn::store::test;

TEST(Model, ResolvesInheritanceAndInverses) {
    const Model model = testModel();
    const Entity& volume = model.requireEntity(u"NetworkVolumeRoot");
    EXPECT_EQ(volume.parent()->name(), QStringLiteral("VolumeRoot"));
    EXPECT_EQ(volume.root()->name(), QStringLiteral("Root"));
    EXPECT_TRUE(volume.isKindOf(u"Root"));
    EXPECT_FALSE(model.requireEntity(u"Root").isKindOf(u"VolumeRoot"));
    // Inherited properties first, each keeping its slot.
    EXPECT_EQ(volume.attributes().front()->name, QStringLiteral("uuid"));
    // An inherited attribute has the same slot in the sub-entity as in Root, so a slot found
    // through either entity means the same value.
    EXPECT_EQ(volume.attribute(u"order")->slot,
              model.requireEntity(u"Root").attribute(u"order")->slot);
    EXPECT_TRUE(volume.hasAttribute(u"urlString"));
    EXPECT_FALSE(model.requireEntity(u"PathRoot").hasAttribute(u"urlString"));
    const Relationship* roots = model.requireEntity(u"RunScript").relationship(u"roots");
    // The pointers are checked before use: relationship() is a lookup by name, and inverse is a
    // pointer too.
    ASSERT_TRUE(roots && roots->inverse);
    EXPECT_EQ(roots->inverse->name, QStringLiteral("script"));
    EXPECT_EQ(roots->destination->name(), QStringLiteral("Root"));
    EXPECT_TRUE(
        model.requireEntity(u"Script").relationship(u"enclosingBatchScripts")->isManyToMany());
    EXPECT_EQ(model.rootEntities().size(), 7u);
    // Root counts itself along with PathRoot, VolumeRoot and NetworkVolumeRoot.
    EXPECT_EQ(model.requireEntity(u"Root").selfAndDescendants().size(), 4u);
}

TEST(Model, AModelThatContradictsItselfIsRefused) {
    using T = AttributeType;
    struct Case {
        const char* what;
        std::vector<EntityDescription> entities;
    };
    // Each case breaks one rule. Less obvious ones: "property twice" declares x again in a child
    // that already inherits it, and "inverse names another" has b point to a while a points to
    // other. In the shared column case B and C are siblings stored in A's table, so x would be an
    // attribute for one and a relationship for the other. The last two index keys have no column
    // to index, being transient or to-many.
    const Case cases[] = {
        {"unknown parent", {{.name = "A", .parentName = "Nope"}}},
        {"inherits from itself",
         {{.name = "A", .parentName = "B"}, {.name = "B", .parentName = "A"}}},
        {"entity twice", {{.name = "A"}, {.name = "A"}}},
        {"property twice",
         {{.name = "A", .attributes = {{.name = "x"}}},
          {.name = "B", .parentName = "A", .attributes = {{.name = "x"}}}}},
        {"reserved name", {{.name = "A", .attributes = {{.name = "_pk", .type = T::Int64}}}}},
        {"unknown destination",
         {{.name = "A", .relationships = {{.name = "b", .destinationEntity = "B"}}}}},
        {"missing inverse",
         {{.name = "A",
           .relationships = {{.name = "b", .destinationEntity = "B", .inverseName = "a"}}},
          {.name = "B"}}},
        {"inverse names another",
         {{.name = "A",
           .relationships = {{.name = "b", .destinationEntity = "B", .inverseName = "a"}}},
          {.name = "B",
           .relationships = {{.name = "a", .destinationEntity = "A", .inverseName = "other"},
                             {.name = "other", .destinationEntity = "A"}}}}},
        {"attribute and relationship share a column",
         {{.name = "A"},
          {.name = "B", .parentName = "A", .attributes = {{.name = "x"}}},
          {.name = "C",
           .parentName = "A",
           .relationships = {{.name = "x", .destinationEntity = "A"}}}}},
        {"index without keys", {{.name = "A", .indexes = {{}}}}},
        {"index on an unknown key",
         {{.name = "A", .attributes = {{.name = "x"}}, .indexes = {{"x", "y"}}}}},
        {"index on a transient attribute",
         {{.name = "A", .attributes = {{.name = "x", .transient = true}}, .indexes = {{"x"}}}}},
        {"index on a to-many",
         {{.name = "A",
           .relationships = {{.name = "as", .destinationEntity = "A", .toMany = true}},
           .indexes = {{"as"}}}}},
    };
    // The trace names the case, and EXPECT lets the loop go on, so one run shows every description
    // that was wrongly accepted.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(Model::build(QStringLiteral("Bad"), c.entities), InternalErrorException);
    }
}

TEST(Model, ClassesBelongToEachCopy) {
    Model engine = testModel();
    // Copied before setClass, so a class set on engine must not show up here.
    Model plain = engine;
    engine.setClass<TestScript>(QStringLiteral("Script"));
    // Equality of entities does not look at classes, so the two models still match.
    EXPECT_TRUE(engine.sameEntities(plain));
    // The class was set for Script, and BatchScript gets it by inheritance. No context is
    // involved, so the test owns the objects made here.
    std::unique_ptr<ManagedObject> a(engine.makeObject(engine.requireEntity(u"BatchScript")));
    std::unique_ptr<ManagedObject> b(plain.makeObject(plain.requireEntity(u"BatchScript")));
    EXPECT_TRUE(dynamic_cast<TestScript*>(a.get()));
    EXPECT_FALSE(dynamic_cast<TestScript*>(b.get()));
    engine.clearClasses();
    std::unique_ptr<ManagedObject> c(engine.makeObject(engine.requireEntity(u"RunScript")));
    EXPECT_FALSE(dynamic_cast<TestScript*>(c.get()));
    EXPECT_THROW(engine.setClass<TestScript>(QStringLiteral("Nope")), InternalErrorException);
}

TEST(ModelRegistry, FindsModelsByVersionName) {
    // The registry is reached through static functions, so the model has to be added before it can
    // be looked up.
    ModelRegistry::add(testModel());
    EXPECT_TRUE(ModelRegistry::contains(QStringLiteral("Test_v1")));
    EXPECT_TRUE(ModelRegistry::names().contains(QStringLiteral("Test_v1")));
    Result<Model> found = ModelRegistry::model(QStringLiteral("Test_v1"));
    ASSERT_TRUE(found.ok());
    EXPECT_EQ(found->name(), QStringLiteral("Test_v1"));
    Result<Model> missing = ModelRegistry::model(QStringLiteral("Scripts_v99"));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code(), kStoreUnknownModel);
}
