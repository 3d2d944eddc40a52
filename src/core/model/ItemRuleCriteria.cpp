/*
 * The text leaves share one matchesItem, which compares whatever the subclass's valueOf picks with
 * the criterion's text.
 */
#include "core/model/ItemRuleCriteria.h"

#include "core/model/RuleComparisons.h"
#include "core/model/RuleSubject.h"

namespace vorn::model {

bool ItemTextRuleCriterion::matchesItem(const RuleSubject& item, RuleMatching& matching) const {
    return compareString(valueOf(item), text(), rel(), matching);
}

QString FileNameRuleCriterion::valueOf(const RuleSubject& item) const {
    return item.name();
}

QString FileExtensionRuleCriterion::valueOf(const RuleSubject& item) const {
    return nameExtension(item.name());
}

QString RelPathRuleCriterion::valueOf(const RuleSubject& item) const {
    return item.subpath();
}

QString nameExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The index is -1 without a dot and 0 for ".profile"; "a.tar.gz" gets past and yields "gz".
    if (dot <= 0) return QString();
    return name.mid(dot + 1);
}

} // namespace vorn::model
