/*
 * Decides which edition the stored scripts call for by looking for the first feature beyond the
 * standard one. suggestedEdition checks the run scripts, then the actions of rules, then the rule
 * criteria, and returns the Pro edition at the first hit. The standard edition is the answer only
 * when all three find nothing, and a failed read ends the search with the store's error.
 */
#include "app/updates/SuggestedEdition.h"

#include "core/store/ManagedObject.h"
#include "core/store/ObjectContext.h"

namespace vorn::app {

namespace {

constexpr int kStandardExtraFilesHandling = 1;
constexpr int kStandardSafeguard = 100;
// The rule actions the standard edition has: Nothing and Excluded.
constexpr int kActionNothing = 0;
constexpr int kActionExcluded = 1;

// A script without settings is judged by its roots alone: two pass, three call for Pro. A setting
// that doesn't convert to a number reads as 0, which is neither 1 nor 100, and so calls for Pro
// too.
bool scriptNeedsPro(const store::ManagedObject& script) {
    if (script.toManyCount(u"roots") > 2) return true;
    const store::ManagedObject* settings = script.toOne(u"settings");
    if (!settings) return false;
    if (settings->value(u"extraFilesHandling").toInt() != kStandardExtraFilesHandling) return true;
    for (const char16_t* safeguard :
         {u"sgDestNewer", u"sgModAndDeleted", u"sgMultMods", u"sgNewDifferentMods"})
        if (settings->value(safeguard).toInt() != kStandardSafeguard) return true;
    return settings->toManyCount(u"archiveRules") > 0;
}

// A group is accepted only without a parent: an OR of two path criteria passes, the same OR inside
// an AND doesn't. Criteria of other kinds call for Pro at any depth.
bool criterionNeedsPro(const store::ManagedObject& criterion) {
    const QString& kind = criterion.entityName();
    if (kind == QLatin1String("ANDRuleCriterion") || kind == QLatin1String("ORRuleCriterion"))
        return criterion.toOne(u"parentCriterion") != nullptr;
    return kind != QLatin1String("PathRuleCriterion") &&
           kind != QLatin1String("RelPathRuleCriterion");
}

} // namespace

Result<QString> suggestedEdition(store::ObjectContext& context) {
    auto scripts = context.fetch(QStringLiteral("Script"));
    if (!scripts) return scripts.error();
    for (const store::ManagedObject* script : *scripts)
        if (!script->isKindOf(u"BatchScript") && scriptNeedsPro(*script)) return kProEdition;

    // Rules of a rule list (not of an archive) that do more than exclude.
    const store::Predicate otherActions =
        store::Predicate::isNull(QStringLiteral("archiveRulesInverse")) &&
        store::Predicate::notNull(QStringLiteral("rulesInverse")) &&
        store::Predicate::notEquals(QStringLiteral("action"), kActionExcluded) &&
        store::Predicate::notEquals(QStringLiteral("action"), kActionNothing);
    // The predicate has already dropped actions 0 and 1, so a single counted rule settles the
    // matter.
    auto rules = context.count({.entityName = QStringLiteral("Rule"), .predicate = otherActions});
    if (!rules) return rules.error();
    if (*rules > 0) return kProEdition;

    auto criteria = context.fetch(QStringLiteral("RuleCriterion"));
    if (!criteria) return criteria.error();
    for (const store::ManagedObject* criterion : *criteria)
        if (criterionNeedsPro(*criterion)) return kProEdition;
    return kStandardEdition;
}

} // namespace vorn::app
