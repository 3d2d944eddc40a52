/*
 * Tests how the application's model classes and its change follower react to edits of scripts,
 * roots, rules and actions. The first fixture builds a script by hand and ties a
 * ScriptChangeFollower to its context; a test makes a change, has the context process it, and
 * reads the outcome from whether the catalog file still exists. The second fixture launches the
 * application and reads the reactions from the calls its monitor recorded. Two plain tests cover a
 * script's after-actions and the registered default settings.
 */
#include "app/base/AppDefaults.h"
#include "app/startup/AppModelClasses.h"
#include "app/startup/ScriptChangeFollower.h"
#include "core/model/Action.h"
#include "core/model/Root.h"
#include "core/model/Rule.h"
#include "core/model/RunScript.h"
#include "core/model/Settings.h"
#include "core/store/OrderedMembers.h"
#include "core/util/UserDefaults.h"

#include "AppTestSupport.h"
#include "core/model/ModelFixture.h"

#include <QFile>

using namespace vorn;

namespace {

// A run script with a folder, a folder on a volume and a list of two folders as its roots, the
// first its master root, and its catalog file in place.
class AppModelCatalogs : public test::ModelFixture {
protected:
    // The application's classes go into the model before the base SetUp runs, and so before any
    // object is inserted.
    void SetUp() override {
        app::setApplicationModelClasses(model);
        ModelFixture::SetUp();
        script = insert<model::RunScript>("RunScript");
        folder = addRoot("PathRoot");
        folder->setValue(u"path", QStringLiteral("/home/user1/Documents"));
        volume = addRoot("VolumeRoot");
        volume->setValue(u"volumeUUID", QStringLiteral("0B6A7C3D-1E2F-4A5B-8C9D-0E1F2A3B4C5D"));
        volume->setValue(u"lastSeenFSPath", QStringLiteral("/media/user1/Backup"));
        onVolume = insert<model::Root>("PathRoot");
        onVolume->setValue(u"path", QStringLiteral("Documents"));
        onVolume->setToOne(u"containedByRoot", volume);
        list = addRoot("ItemizedRoot");
        for (const char* member : {"/srv/a", "/srv/b"}) {
            model::Root* root = insert<model::Root>("PathRoot");
            root->setValue(u"path", QString::fromLatin1(member));
            store::ordered::append(list, u"containedRoots", root);
        }
        script->setToOne(u"masterRoot", folder);
        // Saved before undo is enabled and before the follower exists, so that the building of the
        // script can't be undone by a test and isn't followed as a change.
        save();
        context->setUndoEnabled(true);
        // The callback reads the flag each time it is called, so a test can switch it between two
        // changes.
        follower =
            std::make_unique<app::ScriptChangeFollower>(*context, [this] { return updating; });
        // Kept as it is here: the tests go on looking at this path after they have changed the
        // roots.
        catalog = script->catalogStoragePath().value();
    }

    // Appends to the script's ordered roots, so the order of the calls in SetUp is the order of
    // the roots.
    model::Root* addRoot(const char* entity) {
        auto* root = insert<model::Root>(entity);
        store::ordered::append(script, u"roots", root);
        return root;
    }

    // The contents don't matter, only that the file is there. A failed open leaves this function
    // and marks the test as failed, but the caller runs on.
    void writeCatalog() {
        QFile file(catalog);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("catalog");
    }
    // Whether the catalog is still there once the change has been made and followed.
    bool catalogSurvives(const std::function<void()>& change) {
        writeCatalog();
        change();
        // Makes the context handle the change now; the test runs no event loop that could do it
        // later.
        context->processPendingChanges();
        return QFile::exists(catalog);
    }

    model::RunScript* script = nullptr;
    model::Root *folder = nullptr, *volume = nullptr, *onVolume = nullptr, *list = nullptr;
    std::unique_ptr<app::ScriptChangeFollower> follower;
    // True stands for a conversion of the store in progress, during which the follower leaves
    // catalogs alone.
    bool updating = false;
    QString catalog;
};

// The cases share one script and run in the order of the table, so each starts from what the
// earlier ones left. "undone" has to follow a change that clears the catalog, here the archive
// root, and the volume must keep its UUID until the last case takes it away. The catalog is
// written anew before each change, so no case can pass on the deletion made by an earlier one.
TEST_F(AppModelCatalogs, AChangeOfPlaceByAnyRoadClearsTheCatalog) {
    struct Case {
        const char* change;
        std::function<void()> make;
        bool survives;
    };
    const Case cases[] = {
        {"the master root", [&] { script->setToOne(u"masterRoot", volume); }, false},
        {"a root's path", [&] { onVolume->setValue(u"path", QStringLiteral("Music")); }, false},
        {"a volume's UUID",
         [&] {
             volume->setValue(u"volumeUUID",
                              QStringLiteral("5F1C6B8E-0A2D-4E3F-9B7C-1D2E3F4A5B6C"));
         },
         false},
        {"a list root's members",
         [&] {
             model::Root* more = insert<model::Root>("PathRoot");
             more->setValue(u"path", QStringLiteral("/srv/c"));
             store::ordered::append(list, u"containedRoots", more);
         },
         false},
        {"a root replaced",
         [&] {
             // The first case has made the volume the master root, so the folder deleted here is
             // an ordinary root by now. No later case uses it.
             context->deleteObject(folder);
             addRoot("PathRoot")->setValue(u"path", QStringLiteral("/home/user1/Music"));
         },
         false},
        {"the archive root", [&] { script->setToOne(u"archive", insert<model::Root>("PathRoot")); },
         false},
        {"undone", [&] { context->undo(); }, false},
        {"the script's name", [&] { script->setName(QStringLiteral("Nightly")); }, true},
        {"a root's name", [&] { volume->setName(QStringLiteral("Backup")); }, true},
        // The engine notes where it found a volume known by its UUID.
        {"where a volume with a UUID was seen",
         [&] { volume->setValue(u"lastSeenFSPath", QStringLiteral("/media/user1/Backup1")); },
         true},
        // A volume known by no UUID is found only where it was seen.
        {"where a volume without a UUID is",
         [&] {
             volume->setValue(u"volumeUUID", QVariant());
             // The loss of the UUID is handled first and the catalog written again, so that only
             // the new place set below is left to clear it.
             context->processPendingChanges();
             writeCatalog();
             volume->setValue(u"lastSeenFSPath", QStringLiteral("/media/user1/Other"));
         },
         false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(catalogSurvives(c.make), c.survives) << c.change;
}

// The master root goes from the folder to the volume and then to the list. Both are real changes,
// so the flag alone decides what happens to the catalog.
TEST_F(AppModelCatalogs, ChangesWhileTheStoreIsConvertedKeepTheCatalog) {
    updating = true;
    EXPECT_TRUE(catalogSurvives([&] { script->setToOne(u"masterRoot", volume); }));
    updating = false;
    EXPECT_FALSE(catalogSurvives([&] { script->setToOne(u"masterRoot", list); }));
}

// The counter sees only requests for attention: a count of 1 means that the bounce ran once and
// that neither the sound nor the mail action made such a request.
TEST(AppModelActions, AfterActionsAllRunAndOnlyTheBounceDoesAnything) {
    test::TempDir dir;
    store::Model model = model::scriptsModelWithClasses();
    app::setApplicationModelClasses(model);
    auto store = store::ObjectStore::open(dir.filePath(QStringLiteral("s.vorndata")), model,
                                          store::OpenMode::ReadWriteCreate);
    ASSERT_TRUE(store.ok());
    auto context = store::ObjectContext::create(*store);
    ASSERT_TRUE(context.ok());
    auto* script = (*context)->insertAs<model::Script>(QStringLiteral("RunScript"));
    store::ManagedObject* settings = (*context)->insert(QStringLiteral("Settings"));
    script->setToOne(u"settings", settings);
    for (const char* entity : {"PlaySoundAction", "BounceDockIconAction", "MailLogAction"})
        store::ordered::append(settings, u"afterActions",
                               (*context)->insert(QString::fromLatin1(entity)));

    int bounces = 0;
    app::setAttentionRequest([&] { ++bounces; });
    script->setShouldCancel(true); // a cancelled run's after-actions still run
    app::doAfterActions(*script);
    // The handler refers to the local counter, so it is taken out before the counter goes out of
    // scope.
    app::setAttentionRequest({});
    EXPECT_EQ(bounces, 1);
}

TEST(AppModelDefaults, TheApplicationWritesACLsXattrsAndOwners) {
    test::TempDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.conf")));
    app::registerDefaultUserSettings(defaults);
    for (const char* key : {"DontWriteACLs", "IgnoreXattrs", "DontSetOwners"}) {
        // The default is a text, so both the text and its reading as false are checked. The keys
        // are negative: NO under DontSetOwners means that owners are set.
        EXPECT_EQ(defaults.value(QString::fromLatin1(key)).toString(), QStringLiteral("NO")) << key;
        EXPECT_FALSE(defaults.boolValue(QString::fromLatin1(key))) << key;
    }
}

// Through the application itself: its context is followed, and a rule switched reaches the
// daemon with the leaf roots of the scripts that use it, whichever script is shown.
class AppModelInTheApplication : public test::AppFixture {
protected:
    // Gives the script settings as well, because a rule hangs on them and not on the script.
    // Nothing is saved here; the caller does that.
    model::RunScript* scriptWithRoots(store::ObjectContext& context, const QStringList& paths) {
        auto* script = context.insertAs<model::RunScript>(QStringLiteral("RunScript"));
        script->setToOne(u"settings", context.insert(QStringLiteral("Settings")));
        for (const QString& path : paths) {
            model::Root* root = context.insertAs<model::Root>(QStringLiteral("PathRoot"));
            root->setValue(u"path", path);
            store::ordered::append(script, u"roots", root);
        }
        return script;
    }
    // Sorted and joined with commas, the form in which the monitor's argument is expected, so one
    // comparison covers the whole set whatever order the roots come in. Two path roots give two
    // UUIDs with a comma between them.
    static QString leafUUIDs(const model::RunScript& script) {
        QStringList uuids;
        for (const model::Root* root : script.rootsArray())
            for (const model::Root* leaf : root->leafRoots())
                uuids << leaf->uuid();
        uuids.sort();
        return uuids.join(QLatin1Char(','));
    }
};

TEST_F(AppModelInTheApplication, ASwitchedRuleForgetsTheMonitorDataOfItsOwnScriptsAlsoWhenUndone) {
    ASSERT_TRUE(launch());
    store::ObjectContext& context = *delegate->managedObjectContext();
    model::RunScript* owner = scriptWithRoots(context, {"/srv/a", "/srv/b"});
    model::RunScript* other = scriptWithRoots(context, {"/srv/c"});
    auto* rule = context.insertAs<model::Rule>(QStringLiteral("Rule"));
    store::ordered::append(owner->settings(), u"archiveRules", rule);
    ASSERT_TRUE(delegate->saveAction().ok());
    // Enabled after the save, so that the single undo below takes back the switch of the rule and
    // not the building of the scripts.
    context.setUndoEnabled(true);
    // Calls made up to here don't belong to the switch; mid(before) leaves them out below.
    const int before = int(monitor->argumentsOf(QStringLiteral("stopMonitoringRoots")).size());

    rule->setValue(u"enabled", false);
    context.processPendingChanges();
    context.undo();
    context.processPendingChanges();
    EXPECT_TRUE(rule->enabled());
    const QStringList forgotten = monitor->argumentsOf(QStringLiteral("stopMonitoringRoots"));
    // One call for the switch and one for its undo, each naming both leaf roots of the owner in a
    // single argument.
    EXPECT_EQ(forgotten.mid(before), (QStringList{leafUUIDs(*owner), leafUUIDs(*owner)}));
    // This looks through the whole record, the launch included: the script that doesn't use the
    // rule is never forgotten.
    EXPECT_FALSE(forgotten.contains(leafUUIDs(*other)));
}

TEST_F(AppModelInTheApplication, TheApplicationsContextHasTheApplicationsModelBehaviour) {
    ASSERT_TRUE(launch());
    store::ObjectContext& context = *delegate->managedObjectContext();
    model::RunScript* owner = scriptWithRoots(context, {"/srv/a"});
    ASSERT_TRUE(delegate->saveAction().ok());

    // Its model classes are the application's: a bounce asks for the user's attention.
    int bounces = 0;
    app::setAttentionRequest([&] { ++bounces; });
    context.insertAs<model::Action>(QStringLiteral("BounceDockIconAction"))->act();
    app::setAttentionRequest({});
    EXPECT_EQ(bounces, 1);

    // A catalog is cleared as the change comes.
    const QString catalog = owner->catalogStoragePath().value();
    // An empty file is enough, since only its presence is looked at.
    QFile file(catalog);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    owner->rootsArray().first()->setValue(u"path", QStringLiteral("/srv/z"));
    context.processPendingChanges();
    EXPECT_FALSE(QFile::exists(catalog));
}

} // namespace
