#pragma once

#include "core/store/ManagedObject.h"

#include <QString>

namespace vorn::model {

class RuleCriterion;
class RuleMatching;
class RuleSubject;
class Settings;

// The archive rule action that keeps a removed object out of the archive; any other archives it.
inline constexpr quint16 kRuleDoNotArchive = 2;

// A named rule of a script's settings: an action rule forces the action of the items its
// decision tree matches; an archive rule decides whether a replaced or deleted object of such an
// item is archived.
class Rule : public store::ManagedObject {
public:
    QString name() const { return value(u"name").toString(); }
    bool enabled() const { return value(u"enabled").toBool(); }
    quint16 action() const { return quint16(value(u"action").toUInt()); }
    RuleCriterion* decisionTree() const;
    // The settings whose action rules hold this rule, else those whose archive rules do.
    Settings* settings() const;

    // Enabled, with a decision tree that matches the item.
    bool appliesTo(const RuleSubject& item, RuleMatching& matching) const;
};

} // namespace vorn::model
