// A store whose objects contain themselves: the engine refuses the script with a clear message
// and a failing exit status, before anything walks it or touches a file.
#include "ProgramStores.h"
#include "support/LoopingCriteria.h"
#include "support/Programs.h"
#include "support/TempDir.h"

#include <QDir>

#include <gtest/gtest.h>

#include <functional>

using namespace vorn;
using store::ManagedObject;

// Each case builds a fresh store with two roots, saves one loop into it and runs the built engine
// on the saved file, so the refusal is checked from outside by exit status, message and untouched
// destination.
TEST(DamagedStoreEngine, AScriptWhoseRootsOrCriteriaContainThemselvesIsRefused) {
    const struct {
        const char* what;
        std::function<void(store::ObjectContext&, ManagedObject* script, ManagedObject* second)>
            damage;
        // The end of the expected message, after the script's name.
        const char* said;
    } cases[] = {
        {"a root that contains itself",
         [](store::ObjectContext&, ManagedObject*, ManagedObject* second) {
             // The root becomes its own parent, the shortest possible loop: following
             // containedByRoot from it never reaches null.
             second->setToOne(u"containedByRoot", second);
         },
         "its root \"Copy\" contains itself"},
        {"a rule whose criteria contain themselves",
         [](store::ObjectContext& context, ManagedObject* script, ManagedObject*) {
             test::addRuleWithLoopingCriteria(context, script->toOne(u"settings"),
                                              QStringLiteral("Skip"));
         },
         "a criterion of its rule \"Skip\" contains itself"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const QString source = dir.makeFolder(QStringLiteral("source"));
        // Gives the script something to copy, so that an empty destination at the end shows that
        // no copying took place.
        dir.writeFile(QStringLiteral("source/photo.jpg"), "photo\n");
        const QString copy = dir.makeFolder(QStringLiteral("copy"));
        const QString storePath = dir.filePath(QStringLiteral("Vorn6Pro.vorndata"));
        test::makeStoreWithRunScript(storePath, QStringLiteral("Photos"));
        {
            auto store = store::ObjectStore::open(storePath, model::scriptsModelWithClasses(),
                                                  store::OpenMode::ReadWrite)
                             .value();
            // The context and the store live only in this block, so both are released before the
            // engine opens the same file. The object pointers come from the context and must not
            // be used after it.
            auto context = store::ObjectContext::create(store).value();
            ManagedObject* script = context->fetch(QStringLiteral("RunScript")).value().first();
            test::addFolderRoots(*context, script, {source, copy});
            ManagedObject* second = nullptr;
            // Finds the destination by its path, so the test doesn't depend on the order in which
            // the roots are returned.
            for (ManagedObject* root : script->toMany(u"roots"))
                if (root->value(u"path").toString() == copy) second = root;
            ASSERT_NE(second, nullptr);
            // The first case's message quotes this name.
            second->setValue(u"name", QStringLiteral("Copy"));
            c.damage(*context, script, second);
            // The engine reads the store from disk, so the damage must be saved, and saving must
            // accept the loop.
            ASSERT_TRUE(context->save().ok());
        }

        const ToolResult run = test::runBuiltProgram(QStringLiteral("vorn-engine"),
                                                     {storePath, QStringLiteral("Photos")});
        EXPECT_EQ(run.exitCode, 1) << run.standardError.toStdString();
        // Checked apart from the exit status because endless recursion over a loop would typically
        // end in a stack overflow.
        EXPECT_FALSE(run.crashed);
        // For the first case the text sought is: The script "Photos" is damaged: its root "Copy"
        // contains itself. Other output around it is allowed.
        EXPECT_TRUE(QString::fromUtf8(run.standardError)
                        .contains(QStringLiteral("The script \"Photos\" is damaged: %1")
                                      .arg(QString::fromUtf8(c.said))))
            << run.standardError.toStdString();
        EXPECT_TRUE(QDir(copy).isEmpty());
    }
}
