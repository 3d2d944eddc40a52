#pragma once

#include "core/util/Result.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace vorn::app {

// One test of a rule of the previous version: an attribute, a relation, a key and a unit.
struct Vorn5RuleCriterion {
    int attr = 0;
    int rel = 0;
    QString key;
    int unit = 0;
};

// A rule of the previous version.
struct Vorn5Rule {
    QString name;
    bool active = false;
    bool excludeIfMatch = false;
    bool matchAllCriteria = false;
    bool matchBothSources = false;
    QList<Vorn5RuleCriterion> criteria;
};

// Reads "RulesList", the keyed archive of a package's rules: an array of "Rule" objects each
// holding an array of "RuleCriterion" objects. The archive comes from a file the user picked:
// any other class, a reference out of its place (a cycle included) or a damaged archive fails
// with a corrupt-archive error, never a crash or a hang.
Result<QList<Vorn5Rule>> readRulesList(const QByteArray& archive);

} // namespace vorn::app
