#pragma once

#include "core/model/RuleCriterion.h"

namespace vorn::model {

// A group of criteria. An empty group never matches: a rule with nothing to test applies to
// nothing.
class GroupRuleCriterion : public RuleCriterion {
public:
    bool matchesItem(const RuleSubject& item, RuleMatching& matching) const override;
    bool matchesObject(const fs::ItemAttributes& object, RuleMatching& matching) const override;

protected:
    // True: every member must match; false: one suffices.
    virtual bool needsEveryMember() const = 0;

private:
    template <typename Test> bool combine(RuleMatching& matching, Test test) const;
};

class ANDRuleCriterion : public GroupRuleCriterion {
protected:
    bool needsEveryMember() const override { return true; }
};

class ORRuleCriterion : public GroupRuleCriterion {
protected:
    bool needsEveryMember() const override { return false; }
};

} // namespace vorn::model
