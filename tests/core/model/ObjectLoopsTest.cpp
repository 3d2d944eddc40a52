// A damaged or hand-made store may hold objects that contain themselves. Such a script is found
// and named before anything walks it, and every walk of the model ends on it all the same.
#include "RuleFixture.h"

#include "core/model/BatchScript.h"
#include "core/model/ObjectLoops.h"
#include "core/model/Root.h"
#include "core/model/RuleComparisons.h"
#include "core/model/RunScript.h"
#include "core/store/StoreError.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vorn;
using namespace vorn::model;
using store::ManagedObject;

namespace {

// Builds damaged scripts by hand and passes them through the store file. The rule helpers come
// from the fixture, and the script and root helpers here add the rest of the tree.
class ObjectLoops : public vorn::test::RuleFixture {
public:
    // For the cases' lambdas, which damage a script through the fixture.
    using vorn::test::RuleFixture::group;
    using vorn::test::RuleFixture::leaf;
    using vorn::test::RuleFixture::rule;

    // Both RunScript and BatchScript are made this way. Settings are attached at once because the
    // cases hang their rules on them through toOne(u"settings").
    ManagedObject* script(const char* name, const char* entity = "RunScript") {
        ManagedObject* made = insert(entity);
        made->setValue(u"name", QString::fromLatin1(name));
        made->setToOne(u"settings", insert("Settings"));
        return made;
    }
    Root* root(const char* name, const char* entity = "PathRoot") {
        auto* made = insert<Root>(entity);
        made->setValue(u"name", QString::fromLatin1(name));
        // A path is set only where the entity has that attribute, so one helper serves every kind
        // of root the tests ask for.
        if (made->hasAttribute(u"path")) made->setValue(u"path", QStringLiteral("/data"));
        return made;
    }
    // The store as another process reads it: loops come through the file.
    ManagedObject* reread(const char* name) {
        // Saving and opening again makes the check see loops as they come out of the file. Callers
        // go on with the returned object and no longer touch the pointers they built the loop
        // from.
        save();
        open();
        // The fetch asks for the entity Script, and so finds run scripts and batches alike. The
        // name must be unique in the store, since exactly one result is expected.
        auto found = context->fetch(
            QStringLiteral("Script"),
            store::Predicate::equals(QStringLiteral("name"), QString::fromLatin1(name)));
        EXPECT_TRUE(found.ok() && found->size() == 1);
        return found.ok() && !found->isEmpty() ? found->first() : nullptr;
    }
};

} // namespace

// Each case damages a fresh script, rereads it and compares the error text. The message must name
// the script first and then the root or rule where the loop was met.
TEST_F(ObjectLoops, AScriptWhoseObjectsContainThemselvesIsNamedWithWhatLoops) {
    const struct {
        const char* what;
        std::function<void(ObjectLoops&, ManagedObject*)> damage;
        const char* said; // empty: sound
    } cases[] = {
        {"a root that contains itself",
         [](ObjectLoops& t, ManagedObject* s) {
             Root* a = t.root("Loop");
             s->addToMany(u"roots", a);
             a->setToOne(u"containedByRoot", a);
         },
         "its root \"Loop\" contains itself"},
        {"two roots that contain each other",
         [](ObjectLoops& t, ManagedObject* s) {
             Root* a = t.root("A", "VolumeRoot");
             Root* b = t.root("B");
             s->addToMany(u"roots", a);
             // The loop A → B → A is tied from both sides: A takes B as a member, then A names B
             // as its container. Only A is among the script's roots, so A is the one named.
             a->addToMany(u"containedRoots", b);
             a->setToOne(u"containedByRoot", b);
         },
         "its root \"A\" contains itself"},
        {"an archive root that contains itself",
         [](ObjectLoops& t, ManagedObject* s) {
             Root* a = t.root("Archive");
             // This root is reached through the archive link alone and is not in the script's
             // roots, so a check that looked only at those would miss it.
             s->setToOne(u"archive", a);
             a->setToOne(u"containedByRoot", a);
         },
         "its root \"Archive\" contains itself"},
        {"a criterion among its own members",
         [](ObjectLoops& t, ManagedObject* s) {
             // The inner group has to start empty: the outer one needs it as a member, and only
             // then can it take the outer one in turn.
             RuleCriterion* any = t.group("ORRuleCriterion", {});
             RuleCriterion* every = t.group("ANDRuleCriterion", {any});
             any->addToMany(u"criteria", every);
             s->toOne(u"settings")->addToMany(u"rules", t.rule(QStringLiteral("Skip"), 1, every));
         },
         "a criterion of its rule \"Skip\" contains itself"},
        {"an archive rule's criterion that is its own member",
         [](ObjectLoops& t, ManagedObject* s) {
             RuleCriterion* every = t.group("ANDRuleCriterion", {});
             every->addToMany(u"criteria", every);
             // Archive rules hang on a relationship of their own beside the ordinary rules, so
             // both have to be searched.
             s->toOne(u"settings")
                 ->addToMany(u"archiveRules", t.rule(QStringLiteral("Keep"), 2, every));
         },
         "a criterion of its rule \"Keep\" contains itself"},
        {"a sound script: a master root also among the roots, nested roots, a tree of rules",
         [](ObjectLoops& t, ManagedObject* s) {
             Root* volume = t.root("Disk", "VolumeRoot");
             volume->addToMany(u"containedRoots", t.root("Inner"));
             s->addToMany(u"roots", volume);
             s->addToMany(u"roots", t.root("Other"));
             // The volume can now be reached twice, through the roots and as the master root. That
             // is no loop: a check that refused any object it had met before would wrongly fail
             // here.
             s->setToOne(u"masterRoot", volume);
             RuleCriterion* leaf = t.leaf("FileNameRuleCriterion", kRelIs,
                                          {{QStringLiteral("text"), QStringLiteral("x")}});
             s->toOne(u"settings")
                 ->addToMany(u"rules", t.rule(QStringLiteral("Fine"), 1,
                                              t.group("ANDRuleCriterion",
                                                      {leaf, t.group("ORRuleCriterion", {})})));
         },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.damage(*this, script("Photos"));
        ManagedObject* read = reread("Photos");
        ASSERT_NE(read, nullptr);
        const Status checked = checkScriptLoops(*read);
        if (!*c.said) {
            EXPECT_TRUE(checked.ok()) << checked.error().toString().toStdString();
        } else {
            ASSERT_FALSE(checked.ok());
            EXPECT_EQ(checked.error().code(), store::kStoreObjectsLoop);
            const QString text = checked.error().description();
            EXPECT_TRUE(text.startsWith(QStringLiteral("The script \"Photos\" is damaged: ")))
                << text.toStdString();
            EXPECT_TRUE(text.contains(QString::fromUtf8(c.said))) << text.toStdString();
        }
        // Every round names its script "Photos". Without this deletion the second round's fetch
        // would find two of them and the expected count of one would fail.
        context->deleteObject(read);
        save();
    }
}

// The scripts form Outer → Inner → Outer, with Plain as a second member of Inner. The loop must be
// reported, and adding up the progress must still come to an end.
TEST_F(ObjectLoops, ABatchAmongItsOwnScriptsIsNamedAndItsProgressCountsEachScriptOnce) {
    ManagedObject* outer = script("Outer", "BatchScript");
    ManagedObject* inner = script("Inner", "BatchScript");
    ManagedObject* plain = script("Plain");
    outer->addToMany(u"scripts", inner);
    inner->addToMany(u"scripts", plain);
    inner->addToMany(u"scripts", outer);
    auto* read = dynamic_cast<BatchScript*>(reread("Outer"));
    ASSERT_NE(read, nullptr);
    const Status checked = checkScriptLoops(*read);
    ASSERT_FALSE(checked.ok());
    EXPECT_TRUE(checked.error().description().contains(QStringLiteral("\"Outer\"")))
        << checked.error().toString().toStdString();

    // Outer's member is Inner, whose members are Plain and Outer itself. Plain gets 7 bytes and
    // Outer 0, so 7 can only come from Plain.
    for (Script* member : read->scriptsArray())
        for (Script* below : dynamic_cast<BatchScript*>(member)->scriptsArray())
            below->setBytesComplete(below->name() == QStringLiteral("Plain") ? 7 : 0);
    // Going round the loop a second time would count Plain again and give 14.
    EXPECT_EQ(read->bytesComplete(), 7u);

    // A member that is damaged damages the batch that runs it.
    ManagedObject* holder = script("Holder", "BatchScript");
    ManagedObject* looping = script("Looping");
    Root* a = root("A");
    looping->addToMany(u"roots", a);
    a->setToOne(u"containedByRoot", a);
    holder->addToMany(u"scripts", looping);
    // The batch itself has no loop. The check has to go down into its members, and the message has
    // to name the member at fault.
    const Status held = checkScriptLoops(*reread("Holder"));
    ASSERT_FALSE(held.ok());
    EXPECT_TRUE(held.error().description().contains(QStringLiteral("\"Looping\"")));
}

// Checks that each walk returns at all on a loop, and pins the answer where one makes sense. Calls
// whose result is discarded only have to come back.
TEST_F(ObjectLoops, EveryWalkOfTheRootsEndsOnARootThatContainsItself) {
    ManagedObject* s = script("Photos");
    Root* volume = root("Disk", "VolumeRoot");
    Root* inner = root("Inner");
    s->addToMany(u"roots", volume);
    volume->addToMany(u"containedRoots", inner);
    // The volume's root is inside the folder it holds: volume → inner → volume.
    volume->setToOne(u"containedByRoot", inner);
    auto* read = dynamic_cast<RunScript*>(reread("Photos"));
    ASSERT_NE(read, nullptr);
    // value(0) gives a null pointer for an empty list, which the next assertion catches, whereas
    // first() must not be called on one.
    Root* disk = read->rootsArray().value(0);
    ASSERT_NE(disk, nullptr);
    ASSERT_EQ(disk->containedRootsArray().size(), 1);
    Root* folder = disk->containedRootsArray().first();

    // A leaf is a root without members. Here each of the two holds the other, so there is none.
    EXPECT_EQ(disk->leafRoots(), QList<Root*>());
    EXPECT_EQ(disk->owner(), read);
    EXPECT_EQ(folder->owner(), read);
    // A loop has no real top, so the test asks only that some root comes back and not which one.
    EXPECT_NE(disk->topRoot(), nullptr);
    (void)disk->detailsWhichRootValue();
    EXPECT_EQ(disk->anyContainedRoot(), nullptr);
    EXPECT_EQ(folder->anyContainedRoot(), nullptr);
    (void)disk->stringValue();
    (void)disk->completePath();
    (void)disk->leafName();
    // The value has to reach the folder below as well, and the walk has to stop when it meets the
    // disk again.
    recursivelyTraverseRootSettingValueForKey(disk, true, QStringLiteral("encrypted"));
    EXPECT_TRUE(disk->encrypted());
    EXPECT_TRUE(folder->encrypted());
}

// These criteria stay in memory, unlike the scripts above. The AND group holds the OR group, which
// holds the AND group, so evaluating them would never reach a leaf.
TEST_F(ObjectLoops, CriteriaThatContainThemselvesMatchNothingAndSaySo) {
    RuleCriterion* any = group("ORRuleCriterion", {});
    RuleCriterion* every = group("ANDRuleCriterion", {any});
    any->addToMany(u"criteria", every);
    Rule* skip = rule(QStringLiteral("Skip"), 1, every);
    const vorn::test::FilesSubject item(QStringLiteral("a"), QStringLiteral("a"), {});
    EXPECT_FALSE(skip->appliesTo(item, matching));
    // One question to the rule leaves one fault, however deep the evaluation went before it gave
    // up.
    ASSERT_EQ(matching.reportedFaults().size(), 1);
    EXPECT_TRUE(matching.reportedFaults().first().contains(QStringLiteral("contain themselves")));
    // The group is the rule's decision tree, yet it is also a member of the other group, so the
    // search for its rule goes round and finds none.
    EXPECT_EQ(every->owningRule(), nullptr);
    // The same matching goes on asking other rules at their own depth.
    RuleCriterion* name =
        leaf("FileNameRuleCriterion", kRelIs, {{QStringLiteral("text"), QStringLiteral("a")}});
    EXPECT_TRUE(
        rule(QStringLiteral("A"), 1, group("ANDRuleCriterion", {name}))->appliesTo(item, matching));
}
