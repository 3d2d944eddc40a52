#include "StoreTestModel.h"

#include "core/store/ObjectContext.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace vorn;
using namespace vorn::store;
using namespace vorn::store::test;

// The engine's worker writes run logs through its own context while the main thread reads and
// saves through another, both on one store.
TEST(ObjectContextThreads, EachThreadWorksThroughItsOwnContext) {
    vorn::test::TempDir dir;
    StoreFixture f(dir.filePath(QStringLiteral("s.vorndata")));
    auto main = f.newContext();
    ManagedObject* script = main->insert(QStringLiteral("RunScript"));
    ASSERT_TRUE(main->save().ok());
    const ObjectID scriptID = script->objectID();

    constexpr int kLogs = 50;
    // The worker opens its context and reads the script before the main thread starts saving,
    // so that opening never waits on a busy writer longer than the busy timeout.
    std::promise<bool> opened;
    std::thread worker([&] {
        auto context = f.newContext();
        ManagedObject* s = nullptr;
        if (context) {
            context->setMergePolicy(MergePolicy::ObjectTrumps);
            auto found = context->existingObjectWithID(scriptID);
            if (found.ok()) s = *found;
        }
        opened.set_value(s != nullptr);
        if (!s) return;
        for (int i = 0; i < kLogs; ++i) {
            ManagedObject* log = context->insert(QStringLiteral("RunLog"));
            log->setValue(u"enginePID", i);
            log->setToOne(u"script", s);
            s->setValue(u"order", i);
            for (int attempt = 0; attempt < 41 && !context->save().ok(); ++attempt)
                std::this_thread::yield();
        }
    });
    if (!opened.get_future().get()) {
        worker.join();
        FAIL() << "the worker's context could not be opened";
    }
    for (int i = 0; i < kLogs; ++i) {
        script->setValue(u"name", QStringLiteral("edit %1").arg(i));
        for (int attempt = 0; attempt < 21 && !main->save().ok(); ++attempt)
            std::this_thread::yield();
        // A reader may find the file locked for longer than the busy timeout on a loaded
        // machine; it retries as the engine's saves do, and never leaves the worker running.
        bool fetched = false;
        for (int attempt = 0; attempt < 21 && !fetched; ++attempt)
            fetched = main->fetch(QStringLiteral("RunLog")).ok();
        EXPECT_TRUE(fetched);
    }
    worker.join();
    auto reader = f.newContext();
    ManagedObject* s = *reader->existingObjectWithID(scriptID);
    EXPECT_EQ(s->toMany(u"runLogs").size(), kLogs);
    EXPECT_EQ(s->value(u"name").toString(), QStringLiteral("edit %1").arg(kLogs - 1));
    EXPECT_EQ(s->value(u"order").toInt(), kLogs - 1);
}
