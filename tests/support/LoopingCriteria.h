#pragma once

#include "core/store/ManagedObject.h"
#include "core/store/ObjectContext.h"

#include <QString>

namespace vorn::test {

// Gives the settings an enabled action rule of that name whose criteria contain themselves (an
// AND group holding an OR group holding the AND group), as a damaged or hand-made store may.
// Works in a store of any model version that has rules.
inline store::ManagedObject* addRuleWithLoopingCriteria(store::ObjectContext& context,
                                                        store::ManagedObject* settings,
                                                        const QString& ruleName) {
    store::ManagedObject* every = context.insert(QStringLiteral("ANDRuleCriterion"));
    store::ManagedObject* any = context.insert(QStringLiteral("ORRuleCriterion"));
    every->addToMany(u"criteria", any);
    any->addToMany(u"criteria", every);
    store::ManagedObject* rule = context.insert(QStringLiteral("Rule"));
    rule->setValue(u"name", ruleName);
    rule->setValue(u"enabled", true);
    rule->setToOne(u"decisionTree", every);
    settings->addToMany(u"rules", rule);
    return rule;
}

} // namespace vorn::test
