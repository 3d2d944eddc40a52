/*
 * Times how long applyRules takes over a million file items when no rule in the list applies. The
 * rules are built as managed objects in a temporary store and read once into PlainRules, and the
 * items hang in a tree whose two sides report the same attributes. All of that is set up before
 * the timed loop, which then only walks a flat list of item pointers and asks the rules about each
 * one.
 */
#include "BenchItemScript.h"

#include "core/fs/ItemAttributes.h"
#include "core/model/Rule.h"
#include "core/model/RuleComparisons.h"
#include "core/model/RuleCriterion.h"
#include "core/model/RuleMatching.h"
#include "core/model/ScriptsModel.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"
#include "engine/items/ConcreteItem.h"
#include "engine/items/Item.h"
#include "engine/items/ItemChoice.h"
#include "engine/rules/ItemRules.h"
#include "engine/rules/PlainRules.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

// Action rules are asked for every item of a scan: a typical rule list over a million files must
// cost well under a second, so that a scan stays bound by the disks.
namespace {

using namespace vorn;
using namespace vorn::engine;

// Reports attributes that it borrows, so two million of these can share the one ItemAttributes
// read from a real file.
class BenchObject : public ConcreteItem {
public:
    explicit BenchObject(const fs::ItemAttributes* attributes) : attributes_(attributes) {}
    const fs::ItemAttributes* attributes() const override { return attributes_; }

private:
    // Not owned: it must outlive the items. The benchmark declares the attributes before the tree,
    // so they are destroyed after it.
    const fs::ItemAttributes* attributes_;
};

// The value goes under key because the property differs by entity: "text" for names and
// extensions, "size" for sizes. The entity's class must derive from RuleCriterion, or the cast
// gives null.
model::RuleCriterion* leaf(store::ObjectContext& context, const char* entity, int rel,
                           const char* key, const QVariant& value, bool matchAll = false) {
    auto* criterion =
        dynamic_cast<model::RuleCriterion*>(context.insert(QString::fromLatin1(entity)));
    criterion->setValue(u"rel", rel);
    criterion->setValue(u"matchAll", matchAll);
    criterion->setValue(QString::fromLatin1(key), value);
    return criterion;
}

model::Rule* rule(store::ObjectContext& context, const char* name, int action,
                  model::RuleCriterion* tree) {
    auto* made = dynamic_cast<model::Rule*>(context.insert(QStringLiteral("Rule")));
    made->setValue(u"name", QString::fromLatin1(name));
    made->setValue(u"action", action);
    made->setToOne(u"decisionTree", tree);
    return made;
}

// Three rules that apply to no file, so every rule is asked for every item: an extension, a
// name inside an OR group, and a size that every root's copy must exceed.
void BM_AskThreeRulesOfAMillionFiles(benchmark::State& state) {
    // Declared first so that the folder is removed last, after the context and store inside it are
    // gone.
    vorn::test::TempDir dir;
    const QString file = dir.writeFile(QStringLiteral("IMG_000001.jpg"), "data");
    const fs::ItemAttributes attributes = fs::ItemAttributes::fromPath(file).value();
    auto store =
        store::ObjectStore::open(dir.filePath(QStringLiteral("Vorn6Pro.vorndata")),
                                 model::scriptsModelWithClasses(), store::OpenMode::ReadWriteCreate)
            .value();
    auto context = std::move(store::ObjectContext::create(store)).value();
    // Names such as IMG_000042.jpg neither begin with "Thumbs" nor contain "~lock", so the first
    // criterion can't settle the group and the second counts too.
    auto* group = context->insert(QStringLiteral("ORRuleCriterion"));
    group->addToMany(u"criteria", leaf(*context, "FileNameRuleCriterion", model::kRelBeginsWith,
                                       "text", QStringLiteral("Thumbs")));
    group->addToMany(u"criteria", leaf(*context, "FileNameRuleCriterion", model::kRelContains,
                                       "text", QStringLiteral("~lock")));
    // None can match: the extension is jpg, and the 4 bytes written to the file are far below 1 <<
    // 40, about 1.1 trillion.
    const QList<store::ManagedObject*> rules = {
        rule(*context, "No temporary files", 1,
             leaf(*context, "FileExtensionRuleCriterion", model::kRelIs, "text",
                  QStringLiteral("tmp"))),
        rule(*context, "No caches", 1, dynamic_cast<model::RuleCriterion*>(group)),
        rule(*context, "Only small files", 1,
             leaf(*context, "SizeRuleCriterion", model::kRelGreaterThan, "size", qint64(1) << 40,
                  true)),
    };

    BenchItemScript script;
    std::unique_ptr<Item> top = std::move(Item::makeTop(script)).value();
    // Pointers into the tree, which top owns; with them the timed loop needs no tree walk.
    std::vector<Item*> files;
    files.reserve(1000000);
    char name[32];
    for (int i = 0; i < 100; ++i) {
        std::snprintf(name, sizeof name, "Folder %03d", i);
        Item& folder = top->addChild(std::string_view(name));
        folder.reserveChildren(10000);
        for (int k = 0; k < 10000; ++k) {
            // Numbers run on across folders: folder 12, file 34 gives IMG_120034.jpg.
            std::snprintf(name, sizeof name, "IMG_%06d.jpg", i * 10000 + k);
            Item& item = folder.addChild(std::string_view(name));
            item.setConcreteItem(0, std::make_unique<BenchObject>(&attributes));
            item.setConcreteItem(1, std::make_unique<BenchObject>(&attributes));
            files.push_back(&item);
        }
    }
    // Read once, as the scan reads its script's rules.
    const PlainRules plain(rules);
    // Shared by all the calls, so making it isn't timed.
    model::RuleMatching matching;
    const ChoiceContext choice;
    for (auto _ : state)
        for (Item* item : files)
            benchmark::DoNotOptimize(applyRules(*item, plain, matching, choice));
    // Counts files only, not the 100 folders: three iterations make 3,000,000 items.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(files.size()));
}

BENCHMARK(BM_AskThreeRulesOfAMillionFiles)->Unit(benchmark::kMillisecond);

} // namespace
