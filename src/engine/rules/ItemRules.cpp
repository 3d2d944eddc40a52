#include "engine/rules/ItemRules.h"

#include "core/model/Rule.h"
#include "core/model/Settings.h"
#include "engine/items/ItemChoice.h"
#include "engine/rules/PlainRules.h"
#include "engine/rules/RuleEngine.h"

#include <string_view>
#include <vector>

namespace vorn::engine {

namespace {

// The folder-view file every folder may hold: never worth archiving.
constexpr std::string_view kFolderViewFileName = ".DS_Store";

// A forced Copy or Directory needs a source. False when there is none fit for the action.
bool chooseWinnerForForcedAction(Item& item, const ChoiceContext& choice) {
    // One list for the whole scan: a scan decides items one at a time on one thread.
    thread_local std::vector<CopyFacts> copies;
    gatherCopyFacts(item, copies);
    const std::optional<int> winner = winningCopy(copies, choice);
    if (!winner) return false;
    const CopyFacts& source = copies[std::size_t(*winner)];
    const bool directory = item.action() == int32_t(ItemAction::Directory);
    if (directory && source.kind != fs::ItemKind::Folder) return false;
    item.setMasterCopyIdx(uint8_t(*winner));
    if (directory) {
        // The run makes the folder on the roots that lack it.
        for (int root = 0; root < int(copies.size()); ++root) {
            const CopyFacts& copy = copies[std::size_t(root)];
            if (root != *winner && !(copy.exists && copy.kind == fs::ItemKind::Folder)) {
                item.setNeedsToRun(true);
                break;
            }
        }
    }
    return true;
}

} // namespace

bool applyRules(Item& item, const PlainRules& rules, model::RuleMatching& matching,
                const ChoiceContext& choice) {
    if (!item.parent()) return false;
    // The first rule that applies decides.
    const PlainRules::Rule* rule = rules.firstApplying(item, matching);
    if (!rule) return false;
    takeRuleAction(item, rule->name, rule->action, matching);
    switch (ItemAction(item.action())) {
    case ItemAction::Nothing:
        return false;
    case ItemAction::Copy:
    case ItemAction::Directory:
        return chooseWinnerForForcedAction(item, choice);
    default:
        return true;
    }
}

void chooseAction(Item& item, const QList<store::ManagedObject*>& rules,
                  model::RuleMatching& matching, const ChoiceContext& choice) {
    chooseAction(item, PlainRules(rules), matching, choice);
}

void chooseAction(Item& item, const PlainRules& rules, model::RuleMatching& matching,
                  const ChoiceContext& choice) {
    if (!applyRules(item, rules, matching, choice)) chooseDefaultAction(item, choice);
}

bool shouldArchiveConcreteItem(const Item& item, const ConcreteItem& concreteItem,
                               const model::Settings& settings, model::RuleMatching& matching,
                               model::CommentFailureEntry entry) {
    if (!settings.value(u"archivingEnabled").toBool()) return false;
    if (item.nativeName() == kFolderViewFileName) return false;
    for (store::ManagedObject* object : settings.archiveRulesArray()) {
        const auto* rule = dynamic_cast<const model::Rule*>(object);
        bool doArchive = true;
        if (rule && applyArchivingRuleToItem(*rule, item, concreteItem, doArchive, matching, entry))
            return doArchive;
    }
    return true;
}

} // namespace vorn::engine
