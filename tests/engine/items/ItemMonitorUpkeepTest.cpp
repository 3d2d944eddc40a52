#include "ItemTestScript.h"

#include "core/codes/Reasons.h"
#include "core/monitor/FSMonitorData.h"
#include "core/monitor/MonitorModel.h"
#include "core/monitor/RootInfo.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"
#include "engine/items/ItemChoice.h"
#include "engine/items/ItemMonitorUpkeep.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QMap>

using namespace vorn;
using namespace vorn::engine;
using monitor::FSMonitorData;
using vorn::test::ItemTestScript;

namespace {

// One root's monitor-data store file, as the daemon hands it to a run.
struct RootStore {
    explicit RootStore(const QString& path) {
        objectStore = store::ObjectStore::open(path, monitor::monitorModelWithClasses(),
                                               store::OpenMode::ReadWriteCreate)
                          .value();
        context = store::ObjectContext::create(objectStore).value();
        auto* info = context->insertAs<monitor::RootInfo>(QStringLiteral("RootInfo"));
        info->setRootPath(QStringLiteral("/data"));
        top = context->insertAs<FSMonitorData>(QStringLiteral("FSMonitorData"));
        info->setMonitorData(top);
        save();
    }

    void record(quint16 change, const QString& relativePath) {
        const QStringList names = relativePath.split(QLatin1Char('/'));
        std::vector<QStringView> components(names.begin(), names.end());
        top->recordEvent(change, components);
    }

    void save() {
        const Status saved = context->save();
        ASSERT_TRUE(saved.ok()) << saved.error().toString().toStdString();
    }

    // Every node of the tree as the file holds it, read through a fresh context:
    // "path" -> event, "" for the top.
    QMap<QString, int> savedTree() {
        save();
        auto fresh = store::ObjectContext::create(objectStore).value();
        auto infos = fresh->fetch(QStringLiteral("RootInfo"));
        QMap<QString, int> tree;
        collect(dynamic_cast<monitor::RootInfo*>(infos->first())->monitorData(), QString(), tree);
        return tree;
    }

    static void collect(FSMonitorData* node, const QString& path, QMap<QString, int>& tree) {
        tree.insert(path, node->event());
        for (store::ManagedObject* object : node->toMany(u"children")) {
            auto* child = dynamic_cast<FSMonitorData*>(object);
            collect(child, path.isEmpty() ? child->name() : path + '/' + child->name(), tree);
        }
    }

    std::shared_ptr<store::ObjectStore> objectStore;
    std::unique_ptr<store::ObjectContext> context;
    FSMonitorData* top = nullptr;
};

// Two roots with a store each, and the item A/B of a tree that uses their Stillpass data.
class MonitorUpkeep : public ::testing::Test {
protected:
    void SetUp() override {
        tree = std::move(Item::makeTop(script)).value();
        for (int root = 0; root < 2; ++root) {
            RootStore& s = root == 0 ? first : second;
            s.record(3, QStringLiteral("A/B"));
            s.record(1, QStringLiteral("A/B/c"));
            s.record(2, QStringLiteral("A/B/d/e"));
            s.record(3, QStringLiteral("A/x"));
            s.save();
            tree->setMonitorData(root, s.top);
        }
        item = &tree->addChild(QStringLiteral("A")).addChild(QStringLiteral("B"));
        item->setUseMonitorData(true);
    }

    vorn::test::TempDir dir;
    RootStore first{dir.filePath(QStringLiteral("root0.monitor"))};
    RootStore second{dir.filePath(QStringLiteral("root1.monitor"))};
    ItemTestScript script{2};
    std::unique_ptr<Item> tree;
    Item* item = nullptr;
};

TEST_F(MonitorUpkeep, ClearingWithChildrenDropsTheItemsChangeAndEverythingBelowItOnEveryRoot) {
    for (int root = 0; root < 2; ++root)
        ASSERT_NE(item->monitorData(root, true), nullptr);
    clearMonitorData(*item, true);
    const QMap<QString, int> expected{{"", 0}, {"A", 0}, {"A/B", 0}, {"A/x", 3}};
    EXPECT_EQ(first.savedTree(), expected);
    EXPECT_EQ(second.savedTree(), expected);
}

TEST_F(MonitorUpkeep, ClearingWithoutChildrenKeepsWhatWasRecordedBelow) {
    ASSERT_NE(item->monitorData(0, true), nullptr);
    clearMonitorData(*item, false);
    const QMap<QString, int> expected{{"", 0},      {"A", 0},       {"A/B", 0}, {"A/B/c", 1},
                                      {"A/B/d", 0}, {"A/B/d/e", 2}, {"A/x", 3}};
    EXPECT_EQ(first.savedTree(), expected);
    // Root 1's node was never looked up for the item: there is nothing to clear there.
    EXPECT_EQ(second.savedTree().value("A/B"), 3);
}

TEST_F(MonitorUpkeep, InsertingMarksTheItemModifiedMakingTheNodesOnTheWay) {
    Item& leaf = item->addChild(QStringLiteral("new")).addChild(QStringLiteral("leaf"));
    leaf.setUseMonitorData(true);
    insertIntoMonitorData(leaf);
    for (RootStore* s : {&first, &second}) {
        const QMap<QString, int> tree = s->savedTree();
        EXPECT_EQ(tree.value("A/B/new/leaf", -1), 3);
        EXPECT_EQ(tree.value("A/B/new", -1), 0);
        EXPECT_EQ(tree.value("A/B", -1), 3);
    }
}

TEST_F(MonitorUpkeep, AnItemThatDoesntUseStillpassDataChangesNothing) {
    const QMap<QString, int> before = first.savedTree();
    item->setUseMonitorData(false);
    ASSERT_NE(item->monitorData(0, true), nullptr);
    clearMonitorData(*item, true);
    insertIntoMonitorData(item->addChild(QStringLiteral("other")));
    EXPECT_EQ(first.savedTree(), before);
}

TEST_F(MonitorUpkeep, AnItemThatVanishedFromEveryRootIsInStepForStillpass) {
    for (int root = 0; root < 2; ++root)
        ASSERT_NE(item->monitorData(root, true), nullptr);
    chooseDefaultAction(*item, std::vector<CopyFacts>(2), ChoiceContext());
    EXPECT_EQ(item->reasonCode(), reason::kVanished);
    EXPECT_EQ(first.savedTree().value("A/B", -1), 0);
    EXPECT_FALSE(first.savedTree().contains("A/B/c"));
    EXPECT_FALSE(second.savedTree().contains("A/B/d"));
}

} // namespace
