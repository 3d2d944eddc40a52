/*
 * Supplies the menus of a criterion row and the rules that turn an attribute and a relation into
 * the set of controls to show. Menu items pair a tag with a translated title, so rows can work
 * with tags, and the order shown is free to differ from their values. shownRelation maps a stored
 * relation to a tag its menu has, and modeOfAttribute picks the controls, asking
 * dateModeOfRelation for the two date attributes.
 */
#include "editor/rules/CriterionKinds.h"

#include "core/util/Log.h"

#include <QCoreApplication>

namespace vorn::editor {

namespace {

QString tr(const char* text) {
    // The context is fixed to the row's class name, so these titles share its translations.
    return QCoreApplication::translate("CriterionView", text);
}

} // namespace

QList<MenuItem> attributeMenuItems() {
    return {{kAttrName, tr("Name")},
            {kAttrExtension, tr("Extension")},
            {kAttrPath, tr("Path")},
            {kAttrSpecificFile, tr("File or folder")},
            {kAttrDateModified, tr("Date modified")},
            {kAttrDateCreated, tr("Date created")},
            {kAttrKind, tr("Kind")},
            {kAttrLabel, tr("Label")},
            {kAttrSize, tr("Size")},
            {kAttrType, tr("Type code")},
            {kAttrCreator, tr("Creator code")},
            {kAttrVisibility, tr("Visibility")},
            {kAttrComment, tr("Comment")},
            {kAttrXattr, tr("Extended attribute")}};
}

QList<MenuItem> relationMenuItems(RelationMenu menu) {
    switch (menu) {
    case RelationMenu::Text:
        return {{kRelContains, tr("contains")},
                {kRelDoesNotContain, tr("doesn't contain")},
                {kRelBeginsWith, tr("begins with")},
                {kRelEndsWith, tr("ends with")},
                {kRelIs, tr("is")},
                {kRelIsNot, tr("is not")},
                {kRelLessThan, tr("comes before")},
                {kRelGreaterThan, tr("comes after")}};
    case RelationMenu::SpecificFile:
        return {{kRelIs, tr("is")}, {kRelIsNot, tr("is not")}};
    case RelationMenu::Date:
        return {{kRelLessThan, tr("is before")},
                {kRelGreaterThan, tr("is after")},
                {kRelIs, tr("is")},
                {kRelIsNot, tr("is not")},
                {kRelSameDayAsToday, tr("is today")},
                {kRelWithinLast, tr("is within the last")}};
    case RelationMenu::Number:
        return {{kRelIs, tr("is")},
                {kRelIsNot, tr("is not")},
                {kRelLessThan, tr("is less than")},
                {kRelGreaterThan, tr("is greater than")}};
    case RelationMenu::Visibility:
        // These tags are the visibility itself, 1 or 0, not relation codes, which is why
        // shownRelation handles this menu apart.
        return {{1, tr("is visible")}, {0, tr("is invisible")}};
    case RelationMenu::Group:
        return {{kGroupAll, tr("All")}, {kGroupAny, tr("Any")}};
    }
    return {};
}

QList<MenuItem> kindMenuItems() {
    return {{0, tr("file")}, {1, tr("folder")}, {2, tr("link")}, {3, tr("special file")}};
}

QList<MenuItem> dateUnitMenuItems() {
    return {{0, tr("days")}, {1, tr("weeks")}, {2, tr("months")}, {3, tr("years")}};
}

QList<MenuItem> sizeUnitMenuItems() {
    // The tags must stay 4 to 7, as unitFactor counts its powers of 1024 from the tag.
    return {{4, tr("bytes")}, {5, tr("KB")}, {6, tr("MB")}, {7, tr("GB")}};
}

// A stored 10 becomes 6 and a stored 11 becomes 7 before the search, so either finds its item
// where the menu has one. Only the returned tag differs; the caller's stored value is untouched.
int shownRelation(RelationMenu menu, int stored) {
    if (menu == RelationMenu::Visibility) return stored != 0 ? 1 : 0;
    int rel = stored;
    if (rel == kRelBefore) rel = kRelLessThan;
    if (rel == kRelAfter) rel = kRelGreaterThan;
    const QList<MenuItem> items = relationMenuItems(menu);
    for (const MenuItem& item : items)
        if (item.tag == rel) return rel;
    // Each fallback must be an item of its own menu, or the caller would select a tag that isn't
    // there.
    const int fallback = menu == RelationMenu::Group  ? kGroupAll
                         : menu == RelationMenu::Text ? kRelContains
                                                      : kRelIs;
    logMessage(QStringLiteral("A criterion's relation %1 can't be shown; it opens as %2")
                   .arg(stored)
                   .arg(fallback));
    return fallback;
}

int dateModeOfRelation(int rel) {
    if (rel == kRelSameDayAsToday) return kDateMode;
    if (rel == kRelWithinLast) return kDateWithinMode;
    return kDateSpecifyMode;
}

// dateRelation counts only for the two date attributes; for the others a caller may pass any
// value. An unknown attribute gets the file-or-folder controls.
int modeOfAttribute(int attr, int dateRelation) {
    switch (attr) {
    case kAttrName:
    case kAttrExtension:
    case kAttrComment:
        return kNameMode;
    case kAttrPath:
        return kPathMode;
    case kAttrDateModified:
    case kAttrDateCreated:
        return dateModeOfRelation(dateRelation);
    case kAttrKind:
        return kKindMode;
    case kAttrLabel:
        return kLabelMode;
    case kAttrSize:
        return kSizeMode;
    case kAttrType:
    case kAttrCreator:
        return kTypeMode;
    case kAttrVisibility:
        return kVisibleMode;
    case kAttrXattr:
        return kXattrMode;
    case kAttrGroup:
        return kBooleanMode;
    default:
        return kSpecificFileMode;
    }
}

} // namespace vorn::editor
