#pragma once

#include "core/model/RuleCriterion.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace vorn::model {

// Leaves that test each root's object of the item (combined by matchAll).

// A text of the object against the criterion's "text"; none when the object lacks it.
class ObjectTextRuleCriterion : public ObjectRuleCriterion {
public:
    QString text() const { return value(u"text").toString(); }
    bool matchesObject(const fs::ItemAttributes& object, RuleMatching& matching) const override;

protected:
    virtual std::optional<QString> valueOf(const fs::ItemAttributes& object) const = 0;
};

// The object's full path.
class PathRuleCriterion : public ObjectTextRuleCriterion {
protected:
    std::optional<QString> valueOf(const fs::ItemAttributes& object) const override;
};

// The extended attribute "attrName" as UTF-8 text up to its first zero byte. A name without a
// namespace ("com.example.tag") also finds the attribute in the user namespace
// ("user.com.example.tag"), where such names live on Linux. Absent, or not valid UTF-8: none.
class XAttrRuleCriterion : public ObjectTextRuleCriterion {
public:
    QString attrName() const { return value(u"attrName").toString(); }

protected:
    std::optional<QString> valueOf(const fs::ItemAttributes& object) const override;
};

// The object's comment. A comment that can't be read matches no relation and is reported in
// the running script's log (event 43).
class CommentsRuleCriterion : public ObjectRuleCriterion {
public:
    QString text() const { return value(u"text").toString(); }
    bool matchesObjectOfItem(const fs::ItemAttributes& object, const RuleSubject& item,
                             RuleMatching& matching) const override;
    // Without the item nothing can be reported beyond the system log.
    bool matchesObject(const fs::ItemAttributes& object, RuleMatching& matching) const override;

private:
    bool matchesComment(const fs::ItemAttributes& object, const RuleSubject* item,
                        RuleMatching& matching) const;
};

// A number of the object against the criterion's number key.
class ObjectNumberRuleCriterion : public ObjectRuleCriterion {
public:
    bool matchesObject(const fs::ItemAttributes& object, RuleMatching& matching) const override;
    // The two numbers matchesObject compares, for a run that reads the criterion once.
    qint64 numberOf(const fs::ItemAttributes& object) const { return valueOf(object); }
    qint64 criterionNumber() const { return criterionValue(); }

protected:
    virtual qint64 valueOf(const fs::ItemAttributes& object) const = 0;
    virtual qint64 criterionValue() const = 0;
};

// The file type code of the Finder information (0 without one).
class TypeRuleCriterion : public ObjectNumberRuleCriterion {
protected:
    qint64 valueOf(const fs::ItemAttributes& object) const override;
    qint64 criterionValue() const override { return value(u"type").toLongLong(); }
};

// The creator code of the Finder information (0 without one).
class CreatorRuleCriterion : public ObjectNumberRuleCriterion {
protected:
    qint64 valueOf(const fs::ItemAttributes& object) const override;
    qint64 criterionValue() const override { return value(u"creator").toLongLong(); }
};

// 0 file, 1 folder, 2 link, 3 special.
class KindRuleCriterion : public ObjectNumberRuleCriterion {
protected:
    qint64 valueOf(const fs::ItemAttributes& object) const override;
    qint64 criterionValue() const override { return value(u"kind").toLongLong(); }
};

// The colour label 0-7 (0 without Finder information).
class LabelRuleCriterion : public ObjectNumberRuleCriterion {
protected:
    qint64 valueOf(const fs::ItemAttributes& object) const override;
    qint64 criterionValue() const override { return value(u"label").toLongLong(); }
};

// The size in bytes; a folder is 8.
class SizeRuleCriterion : public ObjectNumberRuleCriterion {
protected:
    qint64 valueOf(const fs::ItemAttributes& object) const override;
    qint64 criterionValue() const override { return value(u"size").toLongLong(); }
};

// Whether the object's visibility is "visible" (non-zero: visible); the relation is not used.
class VisibilityRuleCriterion : public ObjectRuleCriterion {
public:
    bool visible() const { return value(u"visible").toInt() != 0; }
    bool matchesObject(const fs::ItemAttributes& object, RuleMatching& matching) const override;
};

// A date of the object against "date", or "count" and "unit" for "within the last".
class ObjectDateRuleCriterion : public ObjectRuleCriterion {
public:
    QDateTime date() const { return value(u"date").toDateTime(); }
    qint64 count() const { return value(u"count").toLongLong(); }
    int unit() const { return value(u"unit").toInt(); }
    bool matchesObject(const fs::ItemAttributes& object, RuleMatching& matching) const override;

protected:
    virtual QDateTime valueOf(const fs::ItemAttributes& object) const = 0;
};

class DateModifiedRuleCriterion : public ObjectDateRuleCriterion {
protected:
    QDateTime valueOf(const fs::ItemAttributes& object) const override;
};

class DateCreatedRuleCriterion : public ObjectDateRuleCriterion {
protected:
    QDateTime valueOf(const fs::ItemAttributes& object) const override;
};

} // namespace vorn::model
