/*
 * Triggers the main window's script commands through menu items and the delegate, then checks the
 * script list, the object context and the recorded queue calls. Each fixture test starts with
 * launchWindow(), which leaves one script named "Untitled" that the tests select, rename or copy.
 * One test opens a second context on the same store file, so that what one side saves can be
 * looked at from the other. The naming rule is tested on its own, without a window.
 */
#include "MainWindowTestSupport.h"

#include "app/panes/ScriptsPane.h"
#include "app/window/ScriptNaming.h"
#include "core/model/BatchScript.h"
#include "core/model/RunScript.h"
#include "core/store/ObjectStore.h"
#include "core/store/Predicate.h"

using namespace vorn;
using namespace vorn::test;

namespace {

using ScriptCommands = MainWindowFixture;

// The store as another process (the engine) sees and changes it.
std::unique_ptr<store::ObjectContext> otherContext(const QString& path,
                                                   const store::Model& model) {
    // Failing to open the store and failing to create the context both come back as nullptr, so
    // the caller has to check before using the result.
    auto store = store::ObjectStore::open(path, model, store::OpenMode::ReadWrite);
    if (!store) return nullptr;
    auto context = store::ObjectContext::create(*store);
    return context ? std::move(*context) : nullptr;
}

} // namespace

TEST(ScriptCommandsNaming, ANewScriptIsNumberedPastTheUntitledOnes) {
    // The new number is one past the highest listed, not the first gap: "Untitled" and "Untitled
    // 3" give 4 although 2 is free. A name without digits, such as "Untitled copy", counts as 1
    // and so leads to 2.
    const struct {
        QStringList listed;
        std::optional<QString> name;
    } cases[] = {
        {{QStringLiteral("Untitled"), QStringLiteral("Untitled 3")}, QStringLiteral("Untitled 4")},
        {{QStringLiteral("Untitled")}, QStringLiteral("Untitled 2")},
        {{QStringLiteral("Photos"), QStringLiteral("Mail")}, std::nullopt},
        {{}, std::nullopt},
        // Only a name that begins with "Untitled " carries a number; its leading digits count.
        {{QStringLiteral("Untitled 7b"), QStringLiteral("Untitled9")}, QStringLiteral("Untitled 8")},
        {{QStringLiteral("Untitled copy")}, QStringLiteral("Untitled 2")},
        {{QStringLiteral("My Untitled 5")}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.listed.join(QStringLiteral(", ")).toStdString());
        EXPECT_EQ(app::nameForNewScript(c.listed), c.name);
    }
}

TEST_F(ScriptCommands, NewScriptAddsAnUntitledScriptWithTwoRootsAndShowsIt) {
    launchWindow();
    ASSERT_EQ(firstScript().name(), QStringLiteral("Untitled"));
    menuItem(app::Command::NewScript)->trigger();

    ASSERT_EQ(scripts().arrangedObjects().size(), 2);
    // The cast tells a run script from a batch, since both kinds come back from currentScript().
    auto* script = dynamic_cast<model::RunScript*>(delegate->currentScript());
    ASSERT_NE(script, nullptr);
    EXPECT_NE(script, &firstScript());
    EXPECT_EQ(script->name(), QStringLiteral("Untitled 2"));
    ASSERT_EQ(script->rootsArray().size(), 2);
    EXPECT_EQ(script->masterRoot(), script->rootsArray().constFirst());
    EXPECT_EQ(window().selectedTab(), QStringLiteral("Content"));

    // The batch is named the same way and listed last.
    menuItem(app::Command::NewBatchScript)->trigger();
    // Batches and run scripts share one numbering: "Untitled" and "Untitled 2" are listed by now,
    // so the batch gets 3.
    auto* batch = dynamic_cast<model::BatchScript*>(delegate->currentScript());
    ASSERT_NE(batch, nullptr);
    EXPECT_EQ(batch->name(), QStringLiteral("Untitled 3"));
    EXPECT_EQ(scripts().arrangedObjects().constLast(), batch);
    EXPECT_NE(batch->settings(), nullptr);
}

TEST_F(ScriptCommands, RunAndPreviewSaveFirstAndThenQueueTheSelectedScript) {
    launchWindow();
    model::Script& script = firstScript();
    select(script);
    QStringList savedWhenQueued;
    // Looks at the context at the moment of queueing. A check after trigger() couldn't tell
    // whether the save came before the queue call or after it.
    queue.onQueue = [&] { savedWhenQueued << (context().hasChanges() ? "unsaved" : "saved"); };

    const struct {
        app::Command command;
        QString call;
    } cases[] = {{app::Command::Run, QStringLiteral("queue %1 2")},
                 {app::Command::Preview, QStringLiteral("queue %1 1")}};
    for (const auto& c : cases) {
        // Each round needs an edit of its own. Without it the context would still be clean from
        // the Run round, and "saved" would prove nothing for Preview.
        script.setName(QStringLiteral("Edited before ") + c.call);
        queue.calls.clear();
        menuItem(c.command)->trigger();
        EXPECT_EQ(queue.calls, QStringList{c.call.arg(script.uuid())});
    }
    EXPECT_EQ(savedWhenQueued, QStringList({QStringLiteral("saved"), QStringLiteral("saved")}));

    // Without a selected script nothing is queued.
    scripts().clearSelection();
    queue.calls.clear();
    // Calls the action directly, so the result doesn't depend on whether the menu item is enabled
    // without a selection.
    delegate->runAction();
    EXPECT_TRUE(queue.calls.isEmpty());
}

TEST_F(ScriptCommands, ADuplicatedBatchListsTheSameMembers) {
    launchWindow();
    menuItem(app::Command::NewScript)->trigger();
    // Collected before the batch exists, so the list holds the two run scripts and not the batch
    // itself.
    QList<store::ManagedObject*> members;
    for (model::Script* script : scripts().arrangedObjects())
        members << script;
    menuItem(app::Command::NewBatchScript)->trigger();
    auto* batch = dynamic_cast<model::BatchScript*>(delegate->currentScript());
    ASSERT_NE(batch, nullptr);
    batch->setName(QStringLiteral("Nightly"));
    batch->setToMany(u"scripts", members);
    const qsizetype before = scripts().arrangedObjects().size();

    menuItem(app::Command::Duplicate)->trigger();

    EXPECT_EQ(scripts().arrangedObjects().size(), before + 1);
    auto* copy = dynamic_cast<model::BatchScript*>(delegate->currentScript());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, batch);
    EXPECT_NE(copy->uuid(), batch->uuid());
    EXPECT_EQ(copy->name(), QStringLiteral("Nightly Copy"));
    // Compares pointers: the copy refers to the same member scripts, not to copies of them.
    EXPECT_EQ(copy->scriptsArray(), batch->scriptsArray());
    EXPECT_EQ(copy->scriptsArray().size(), 2);
    EXPECT_FALSE(context().hasChanges()) << "the copy is saved";

    // A run script's copy has roots of its own.
    auto* script = dynamic_cast<model::RunScript*>(scripts().arrangedObjects().constFirst());
    select(*script);
    auto* scriptCopy = dynamic_cast<model::RunScript*>(delegate->duplicateScriptAction());
    ASSERT_NE(scriptCopy, nullptr);
    EXPECT_EQ(scriptCopy->rootsArray().size(), 2);
    EXPECT_NE(scriptCopy->rootsArray().constFirst(), script->rootsArray().constFirst());
    EXPECT_EQ(scripts().arrangedObjects().size(), before + 2);
}

TEST_F(ScriptCommands, AnEditMadeBetweenTwoAutosavesSurvivesALogReload) {
    launchWindow();
    model::Script& script = firstScript();
    const QString uuid = script.uuid();
    // Left unsaved on purpose, so that the reload below meets a pending change.
    script.setName(QStringLiteral("Typed since the last save"));

    // The engine records a run of the script in the store meanwhile.
    auto engine = otherContext(storePath(), delegate->managedObjectModel());
    ASSERT_NE(engine, nullptr);
    auto found = engine->fetch(QStringLiteral("Script"),
                               store::Predicate::equals(QStringLiteral("uuid"), uuid));
    ASSERT_TRUE(found && found->size() == 1);
    store::ManagedObject* log = engine->insert(QStringLiteral("RunLog"));
    // Links the log to the engine's own object for the script, fetched by UUID, because objects
    // belong to the context that fetched them.
    log->setToOne(u"parentScript", found->constFirst());
    ASSERT_TRUE(engine->save().ok());

    // Has to bring in the new run log while keeping the name that so far exists only in this
    // context.
    delegate->reloadLog();

    EXPECT_EQ(script.name(), QStringLiteral("Typed since the last save"));
    EXPECT_EQ(script.runLogs().size(), 1);
    ASSERT_TRUE(delegate->saveAction().ok());
    auto stored = engine->fetch(QStringLiteral("Script"),
                                store::Predicate::equals(QStringLiteral("uuid"), uuid));
    ASSERT_TRUE(stored && stored->size() == 1);
    // This context already read the script before the rename was saved, so it is refreshed to make
    // the comparison use the stored name.
    engine->refresh(stored->constFirst(), false);
    EXPECT_EQ(stored->constFirst()->value(u"name").toString(),
              QStringLiteral("Typed since the last save"));
}

TEST_F(ScriptCommands, UndoAndRedoGoThroughTheStore) {
    launchWindow();
    model::Script& script = firstScript();
    select(script);
    script.setName(QStringLiteral("Renamed"));
    // Has the context take in the rename first, so that there is a finished step for Undo to take
    // back.
    context().processPendingChanges();

    menuItem(app::Command::Undo)->trigger();
    EXPECT_EQ(script.name(), QStringLiteral("Untitled"));
    menuItem(app::Command::Redo)->trigger();
    EXPECT_EQ(script.name(), QStringLiteral("Renamed"));

    // Opening the store is no step to undo.
    menuItem(app::Command::Undo)->trigger();
    // The first Undo takes back the rename again; this one finds nothing left. If opening the
    // store had been recorded as a step, the script itself could disappear here.
    menuItem(app::Command::Undo)->trigger();
    EXPECT_EQ(scripts().arrangedObjects().size(), 1);
    EXPECT_EQ(script.name(), QStringLiteral("Untitled"));
}
