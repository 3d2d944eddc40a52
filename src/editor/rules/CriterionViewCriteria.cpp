/*
 * Converts between stored rule criteria and the row's controls, in both directions. On the way in,
 * the criterion's entity name decides the row's attribute; its relation and values then go to the
 * menus, the fields and the value cache, and showMode() comes last. On the way out, the attribute
 * decides which entity is made, and the values are read from the controls, not from the cache.
 * Groups recurse both ways, so one call on the top row handles the whole tree. The two halves must
 * agree on entity names, value names and tags, or a saved rule would not reopen as it was.
 */
#include "editor/rules/CriterionView.h"

#include "core/model/RuleCriterion.h"
#include "core/store/ObjectContext.h"
#include "editor/rules/CriterionCodes.h"
#include "editor/rules/CriterionKinds.h"
#include "editor/rules/CriterionValueKeys.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>

namespace vorn::editor {

using namespace criterionValues;

namespace {

struct TextEntity {
    const char* entity;
    int attr;
};

// Text leaves shown in the name controls.
constexpr TextEntity kNameTexts[] = {{"FileNameRuleCriterion", kAttrName},
                                     {"FileExtensionRuleCriterion", kAttrExtension},
                                     {"CommentsRuleCriterion", kAttrComment}};

// Shared by the name, path and extended attribute criteria, which keep their operand under the
// same value name.
QString text(const store::ManagedObject& criterion) {
    return criterion.value(u"text").toString();
}

// The date to the minute: the field shows no seconds, so none are kept.
QDateTime toTheMinute(const QDateTime& date) {
    // The two-argument QTime sets seconds and milliseconds to zero, so 14:05:37.250 becomes
    // 14:05:00.000. The day stays as it was.
    QDateTime minute = date;
    minute.setTime(QTime(date.time().hour(), date.time().minute()));
    return minute;
}

} // namespace

// Delegates to the blank-row constructor first, because fillFromCriterion() uses the control
// pointers without checking them for null.
CriterionView::CriterionView(CriteriaController* controller, const model::RuleCriterion& criterion,
                             QWidget* parent)
    : CriterionView(controller, parent) {
    fillFromCriterion(criterion);
}

// Each branch sets attr_ before it calls reloadInterfaceFromValues(), since that method switches
// on attr_ and would otherwise fill the controls of the wrong attribute. Apart from the specific
// file branch, which has already checked its relation, relations pass through shownRelation() with
// the kind of menu they are meant for.
void CriterionView::fillFromCriterion(const model::RuleCriterion& criterion) {
    const QString entity = criterion.entityName();
    const int rel = criterion.rel();
    for (const TextEntity& known : kNameTexts) {
        if (entity != QLatin1String(known.entity)) continue;
        attr_ = known.attr;
        selectTag(nameRelationPopUp_, shownRelation(RelationMenu::Text, rel));
        // Three attributes share one text field, so the text is cached under the key of its own
        // attribute. A FileExtensionRuleCriterion with "txt" sets kExtension and leaves kName and
        // kComments without an entry.
        values_[known.attr == kAttrName        ? kName
                : known.attr == kAttrExtension ? kExtension
                                               : kComments] = text(criterion);
        nameTextField_->setText(text(criterion));
        return showMode(kNameMode);
    }
    if (entity == QLatin1String("PathRuleCriterion")) {
        // Path text and specific file are both stored as PathRuleCriterion, so the relation alone
        // tells them apart here. Is and is not open the file controls; any other relation opens
        // the path text field.
        if (rel == kRelIs || rel == kRelIsNot) {
            attr_ = kAttrSpecificFile;
            selectTag(fileRelationPopUp_, rel);
            values_[kSpecificFile] = text(criterion);
            showSpecificFile(text(criterion));
            return showMode(kSpecificFileMode);
        }
        attr_ = kAttrPath;
        selectTag(pathRelationPopUp_, shownRelation(RelationMenu::Text, rel));
        values_[kPath] = text(criterion);
        pathTextField_->setText(text(criterion));
        return showMode(kPathMode);
    }
    if (entity == QLatin1String("KindRuleCriterion")) {
        attr_ = kAttrKind;
        selectTag(kindRelationPopUp_, shownRelation(RelationMenu::Number, rel));
        values_[kKind] = criterion.value(u"kind").toInt();
        reloadInterfaceFromValues();
        return showMode(kKindMode);
    }
    if (entity == QLatin1String("DateModifiedRuleCriterion") ||
        entity == QLatin1String("DateCreatedRuleCriterion")) {
        attr_ = entity == QLatin1String("DateCreatedRuleCriterion") ? kAttrDateCreated
                                                                    : kAttrDateModified;
        // The relation as shown, not as stored, also picks the page at the end of this branch, so
        // the menu and the visible fields agree.
        const int shown = shownRelation(RelationMenu::Date, rel);
        setDateRelation(shown);
        if (shown == kRelWithinLast) {
            // Count and unit go straight to their controls; the value cache has an entry only for
            // the date.
            countField_->setText(QString::number(criterion.value(u"count").toLongLong()));
            selectTag(dateUnitPopUp_, criterion.value(u"unit").toInt());
        }
        // A criterion that tests a count or a fixed relation may have no date. Then the cache gets
        // no entry and the date field keeps what the blank row gave it.
        const QDateTime date = criterion.value(u"date").toDateTime();
        if (date.isValid()) {
            values_[attr_ == kAttrDateCreated ? kCreated : kModified] = date.toLocalTime();
            reloadInterfaceFromValues();
        }
        return showMode(dateModeOfRelation(shown));
    }
    if (entity == QLatin1String("LabelRuleCriterion")) {
        attr_ = kAttrLabel;
        selectTag(labelRelationPopUp_, shownRelation(RelationMenu::Number, rel));
        values_[kLabel] = criterion.value(u"label").toInt();
        reloadInterfaceFromValues();
        return showMode(kLabelMode);
    }
    if (entity == QLatin1String("SizeRuleCriterion")) {
        attr_ = kAttrSize;
        selectTag(sizeRelationPopUp_, shownRelation(RelationMenu::Number, rel));
        // Held in bytes; reloadInterfaceFromValues() splits the number into a text and a unit and
        // sets both controls.
        values_[kSize] = criterion.value(u"size").toULongLong();
        reloadInterfaceFromValues();
        return showMode(kSizeMode);
    }
    if (entity == QLatin1String("VisibilityRuleCriterion")) {
        attr_ = kAttrVisibility;
        values_[kVisibility] = criterion.value(u"visible").toInt();
        reloadInterfaceFromValues();
        return showMode(kVisibleMode);
    }
    if (entity == QLatin1String("TypeRuleCriterion") ||
        entity == QLatin1String("CreatorRuleCriterion")) {
        const bool creator = entity == QLatin1String("CreatorRuleCriterion");
        attr_ = creator ? kAttrCreator : kAttrType;
        selectTag(typeRelationPopUp_, shownRelation(RelationMenu::Number, rel));
        values_[creator ? kCreator : kType] =
            criterion.value(creator ? u"creator" : u"type").toUInt();
        reloadInterfaceFromValues();
        return showMode(kTypeMode);
    }
    if (entity == QLatin1String("XAttrRuleCriterion")) {
        attr_ = kAttrXattr;
        selectTag(xattrRelationPopUp_, shownRelation(RelationMenu::Text, rel));
        values_[kXattrName] = criterion.value(u"attrName").toString();
        values_[kXattrValue] = text(criterion);
        reloadInterfaceFromValues();
        return showMode(kXattrMode);
    }
    if (entity == QLatin1String("ANDRuleCriterion") || entity == QLatin1String("ORRuleCriterion")) {
        attr_ = kAttrGroup;
        selectTag(booleanPopUp_,
                  entity == QLatin1String("ANDRuleCriterion") ? kGroupAll : kGroupAny);
        // Recursion builds the nested groups. Inserting at the current child count appends, so
        // with two rows present the next goes to index 2 and the members keep their order.
        for (const model::RuleCriterion* member : criterion.members())
            insertChild(int(children_.size()), new CriterionView(controller_, *member));
        return showMode(kBooleanMode);
    }
    // Anything else opens blank.
}

model::RuleCriterion* CriterionView::ruleCriterion(store::ObjectContext& context) const {
    // Checked before anything is inserted, so refused input in this row or a sub-row leaves the
    // context as it was. The size and four-character code cases below also depend on it, as they
    // dereference their parsed result without a test of their own.
    if (!hasAcceptableInput()) return nullptr;
    const auto make = [&](const char* entity) {
        return context.insertAs<model::RuleCriterion>(QString::fromLatin1(entity));
    };
    // Stores the tag of the chosen menu entry as the relation. The caller passes the menu because
    // each group of controls has its own.
    const auto withRel = [&](const char* entity, const QComboBox* relations) {
        model::RuleCriterion* criterion = make(entity);
        criterion->setValue(u"rel", tagOf(relations));
        return criterion;
    };
    model::RuleCriterion* criterion = nullptr;
    switch (attr_) {
    case kAttrName:
        criterion = withRel("FileNameRuleCriterion", nameRelationPopUp_);
        criterion->setValue(u"text", nameTextField_->text());
        break;
    case kAttrExtension: {
        criterion = withRel("FileExtensionRuleCriterion", nameRelationPopUp_);
        QString extension = nameTextField_->text();
        // Drops one leading dot: ".txt" is stored as "txt", while "tar.gz" stays as it is. The
        // field itself is not changed.
        if (extension.startsWith(u'.')) extension.remove(0, 1);
        criterion->setValue(u"text", extension);
        break;
    }
    case kAttrComment:
        criterion = withRel("CommentsRuleCriterion", nameRelationPopUp_);
        criterion->setValue(u"text", nameTextField_->text());
        break;
    case kAttrPath:
        criterion = withRel("PathRuleCriterion", pathRelationPopUp_);
        criterion->setValue(u"text", pathTextField_->text());
        break;
    case kAttrSpecificFile:
        // Same entity as the path case, but with the relation from the file menu;
        // fillFromCriterion() uses that relation to find its way back to the file controls.
        criterion = withRel("PathRuleCriterion", fileRelationPopUp_);
        criterion->setValue(u"text", fileTextField_->text());
        break;
    case kAttrDateModified:
    case kAttrDateCreated:
        criterion = withRel(attr_ == kAttrDateCreated ? "DateCreatedRuleCriterion"
                                                      : "DateModifiedRuleCriterion",
                            dateRelationPopUp_);
        // The page shown decides which operand is written. In a date mode other than these two,
        // the relation alone makes up the test.
        if (mode_ == kDateWithinMode) {
            criterion->setValue(u"count", countField_->text().toInt());
            criterion->setValue(u"unit", tagOf(dateUnitPopUp_));
        } else if (mode_ == kDateSpecifyMode) {
            criterion->setValue(u"date", toTheMinute(dateField_->dateTime()));
        }
        break;
    case kAttrKind:
        criterion = withRel("KindRuleCriterion", kindRelationPopUp_);
        criterion->setValue(u"kind", tagOf(kindPopUp_));
        break;
    case kAttrLabel:
        criterion = withRel("LabelRuleCriterion", labelRelationPopUp_);
        criterion->setValue(u"label", tagOf(labelPopUp_));
        break;
    case kAttrSize:
        criterion = withRel("SizeRuleCriterion", sizeRelationPopUp_);
        // The unit comes from sizeUnit_, not from the menu, so the two must be kept in step
        // wherever either is changed.
        criterion->setValue(u"size", qulonglong(*bytesFromSizeText(sizeField_->text(), sizeUnit_)));
        break;
    case kAttrType:
    case kAttrCreator: {
        const bool creator = attr_ == kAttrCreator;
        criterion =
            withRel(creator ? "CreatorRuleCriterion" : "TypeRuleCriterion", typeRelationPopUp_);
        criterion->setValue(creator ? u"creator" : u"type",
                            *fourCharCodeFromText(typeField_->text()));
        break;
    }
    case kAttrVisibility:
        // Made without a relation: the value of the visibility menu is the whole test.
        criterion = make("VisibilityRuleCriterion");
        criterion->setValue(u"visible", tagOf(visiblePopUp_));
        break;
    case kAttrXattr:
        criterion = withRel("XAttrRuleCriterion", xattrRelationPopUp_);
        criterion->setValue(u"attrName", xattrKeyField_->text());
        criterion->setValue(u"text", xattrValueField_->text());
        break;
    case kAttrGroup:
        criterion =
            make(tagOf(booleanPopUp_) == kGroupAll ? "ANDRuleCriterion" : "ORRuleCriterion");
        for (int i = 0; i < children_.size(); ++i) {
            model::RuleCriterion* member = children_[i]->ruleCriterion(context);
            if (!member) continue;
            // The order is the number of members already added, so it must be read before
            // addToMany(). Counting members, not rows, leaves no gap: if the second of three rows
            // gives nullptr, the other two get 0 and 1.
            member->setValue(u"order", double(criterion->toManyCount(u"criteria")));
            criterion->addToMany(u"criteria", member);
        }
        break;
    // An attribute without a case makes no entity, and a parent group passes over the nullptr.
    default:
        return nullptr;
    }
    return criterion;
}

} // namespace vorn::editor
