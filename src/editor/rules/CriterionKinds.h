#pragma once

#include "core/model/RuleComparisons.h"

#include <QList>
#include <QString>

namespace vorn::editor {

// What a criterion row tests, by the tags of its attribute menu.
enum CriterionAttr : int {
    kAttrName = 0,
    kAttrPath = 1,
    kAttrExtension = 2,
    kAttrDateModified = 3,
    kAttrDateCreated = 4,
    kAttrKind = 5,
    kAttrLabel = 6,
    kAttrSize = 7,
    kAttrType = 8,
    kAttrCreator = 9,
    kAttrVisibility = 10,
    kAttrComment = 11,
    kAttrXattr = 12,
    kAttrGroup = 13,
    kAttrSpecificFile = 14,
};

// Which set of controls a row shows.
enum CriterionMode : int {
    kNameMode = 0,
    kPathMode = 1,
    kSpecificFileMode = 2,
    kDateMode = 3,        // same day as today
    kDateWithinMode = 4,  // within the last count units
    kDateSpecifyMode = 5, // compared with a date
    kKindMode = 6,
    kLabelMode = 7,
    kSizeMode = 8,
    kTypeMode = 9,
    kVisibleMode = 10,
    kXattrMode = 11,
    kBooleanMode = 12,
};

// Relation codes as the matching reads them; 10 and 11 act as 6 and 7.
using enum model::RuleRelation;

// The group row's menu: all members (AND) or any (OR).
inline constexpr int kGroupAll = 12;
inline constexpr int kGroupAny = 13;

// The relation menus of the rows' control sets.
enum class RelationMenu { Text, SpecificFile, Date, Number, Visibility, Group };

struct MenuItem {
    int tag;
    QString title;
};

// The attribute menu, in the order shown (groups are made by their own command).
QList<MenuItem> attributeMenuItems();
QList<MenuItem> relationMenuItems(RelationMenu menu);
QList<MenuItem> kindMenuItems();
QList<MenuItem> dateUnitMenuItems();
QList<MenuItem> sizeUnitMenuItems();

// The menu item that shows a stored relation: 10 and 11 as 6 and 7; a relation the menu
// doesn't offer as the menu's own fallback ("is"), with a log line naming it.
int shownRelation(RelationMenu menu, int stored);

// The control set of an attribute; dates have three, chosen by their relation.
int modeOfAttribute(int attr, int dateRelation);
int dateModeOfRelation(int rel);

} // namespace vorn::editor
