/*
 * Checks how a list of roots is shown as one level of monitor data, with the trees of its members
 * side by side under their leaf names. A callback supplies the tree for each leaf and may clear
 * two flags that belong to the caller. The roots live in a scripts store made here, while the
 * trees come from separate monitor stores.
 */
#include "MonitorFixture.h"

#include "core/model/Root.h"
#include "core/model/ScriptsModel.h"
#include "core/monitor/ItemizedMonitorData.h"
#include "core/monitor/MonitorEvents.h"

using namespace vorn;
using namespace vorn::monitor;
using namespace vorn::monitor::test;

namespace {

struct ItemizedMonitorDataTest : MonitorTest {
    void SetUp() override {
        scripts = store::ObjectStore::open(dir.filePath(QStringLiteral("Vorn6Pro.vorndata")),
                                           model::scriptsModelWithClasses(),
                                           store::OpenMode::ReadWriteCreate)
                      .value();
        context = store::ObjectContext::create(scripts).value();
        list = root("ItemizedRoot", "List");
    }

    // Makes a root and, given a container, appends it as the last member.
    model::Root* root(const char* entity, const char* name, model::Root* container = nullptr) {
        auto* r = context->insertAs<model::Root>(QString::fromLatin1(entity));
        r->setValue(u"name", QString::fromLatin1(name));
        if (container) {
            // The count is read before the root is added, so members get order 0, 1, 2 and so on.
            r->setValue(u"order", double(container->toManyCount(u"containedRoots")));
            container->addToMany(u"containedRoots", r);
        }
        return r;
    }

    std::shared_ptr<store::ObjectStore> scripts;
    // Declared after the store, so it is destroyed before it.
    std::unique_ptr<store::ObjectContext> context;
    model::Root* list = nullptr;
};

} // namespace

TEST_F(ItemizedMonitorDataTest, MembersTreesSideBySideUnderTheLeafNames) {
    root("PathRoot", "beta", list);
    root("PathRoot", "Alpha", list);
    model::Root* nested = root("ItemizedRoot", "Nested", list);
    root("PathRoot", "inner", nested);
    root("PathRoot", "ignored", nested); // only the first member is followed
    root("PathRoot", "none", list);      // gives no tree

    MonitorStore other(dir.filePath(QStringLiteral("other")));
    // Two leaves may share one tree here, as the test compares only pointers and names.
    std::map<QString, FSMonitorData*> trees{{QStringLiteral("beta"), store.top()},
                                            {QStringLiteral("Alpha"), other.top()},
                                            {QStringLiteral("inner"), store.top()}};
    QStringList asked;
    bool use = true;
    bool trust = true;
    ItemizedMonitorData data(*list, use, trust, [&](model::Root& leaf, bool& u, bool& t) {
        const QString name = leaf.value(u"name").toString();
        asked << name;
        // Cleared at the second of four leaves, the flag must still be false at the end.
        if (name == QLatin1String("Alpha")) t = false; // its store isn't valid
        // The callback must get the caller's own flag, not a copy, or its changes would be lost.
        EXPECT_TRUE(&u == &use);
        auto it = trees.find(name);
        return it == trees.end() ? nullptr : it->second;
    });
    // Leaves are asked in member order. Nested is replaced by its first member, inner, so ignored
    // never appears.
    EXPECT_EQ(asked, QStringList({"beta", "Alpha", "inner", "none"}));
    EXPECT_TRUE(use);
    EXPECT_FALSE(trust);
    EXPECT_EQ(data.root(), list);
    // Names come sorted, not in member order, and none is missing because it has no tree.
    EXPECT_EQ(data.childrenNames(), QStringList({"Alpha", "beta", "inner"}));
    EXPECT_EQ(data.childWithName(u"Alpha"), other.top());
    EXPECT_EQ(data.childWithName(u"none", true), nullptr); // never adds
    EXPECT_EQ(data.childWithName(u"inner", false), store.top());
    // The combined level holds no event of its own, so setting one has no effect.
    data.setEvent(kModified);
    EXPECT_EQ(data.event(), kNoEvent);
}

TEST_F(ItemizedMonitorDataTest, MembersWithoutTreesGiveNoNames) {
    root("PathRoot", "a", list);
    root("PathRoot", "b", list);
    bool use = true;
    bool trust = true;
    // Clears both flags and gives no tree, so the flags must reach the caller even when nothing
    // can be shown.
    ItemizedMonitorData data(*list, use, trust, [](model::Root&, bool& u, bool& t) {
        u = t = false;
        return nullptr;
    });
    EXPECT_TRUE(data.childrenNames().isEmpty());
    EXPECT_EQ(data.event(), kNoEvent);
    EXPECT_FALSE(use);
    EXPECT_FALSE(trust);
}
