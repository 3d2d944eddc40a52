#pragma once

#include "core/model/RuleCriterion.h"

#include <QString>

namespace vorn::model {

// Leaves that test the item once, whatever its roots hold: its name, its name's extension, or
// its path relative to the roots, against the criterion's "text".
class ItemTextRuleCriterion : public RuleCriterion {
public:
    QString text() const { return value(u"text").toString(); }
    bool matchesItem(const RuleSubject& item, RuleMatching& matching) const override;

protected:
    virtual QString valueOf(const RuleSubject& item) const = 0;
};

class FileNameRuleCriterion : public ItemTextRuleCriterion {
protected:
    QString valueOf(const RuleSubject& item) const override;
};

// "" when the name has no extension: no dot, a dot only in front (a hidden name), or a dot at
// the end.
class FileExtensionRuleCriterion : public ItemTextRuleCriterion {
protected:
    QString valueOf(const RuleSubject& item) const override;
};

class RelPathRuleCriterion : public ItemTextRuleCriterion {
protected:
    QString valueOf(const RuleSubject& item) const override;
};

// The extension of a file name, as the extension leaf reads it.
QString nameExtension(const QString& name);

} // namespace vorn::model
