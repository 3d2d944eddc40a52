/*
 * Moves values between the controls of the current attribute and the row's value cache, and fills
 * the cache from a file on disk. saveValue() and reloadInterfaceFromValues() are mirror images
 * that switch on the same attribute and use the same keys, so a new attribute needs a case in
 * both. processInputPath() runs them around its own work: it saves the controls, overwrites the
 * cache with what the file gives, then reloads the controls. Attributes that share a control have
 * separate keys, so switching between them does not mix their values.
 */
#include "editor/rules/CriterionView.h"

#include "app/roots/PlaceLooks.h"
#include "core/fs/ItemAttributes.h"
#include "core/model/ItemRuleCriteria.h"
#include "core/model/RuleCriterion.h"
#include "editor/rules/CriterionCodes.h"
#include "editor/rules/CriterionKinds.h"
#include "editor/rules/CriterionValueKeys.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>

namespace vorn::editor {

using namespace criterionValues;

namespace {

// Both date attributes use one date field, so the key depends on the attribute. Anything but the
// creation date maps to the modification date; callers pass just these two.
QString dateKey(int attr) {
    return attr == kAttrDateCreated ? kCreated : kModified;
}

QString typeKey(int attr) {
    return attr == kAttrCreator ? kCreator : kType;
}

QString textKey(int attr) {
    switch (attr) {
    case kAttrExtension:
        return kExtension;
    case kAttrComment:
        return kComments;
    default:
        return kName;
    }
}

// Extended attributes that hold this system's or the desktop's own records, not the user's.
bool isUserAttribute(std::string_view name) {
    // Only the "user." namespace counts, less the prefixes below: "user.project" passes,
    // "security.selinux" and "user.xdg.comment" do not.
    if (!name.starts_with("user.")) return false;
    for (std::string_view own : {"user.xdg.comment", "user.com.apple.", "user.org.vorn."})
        if (name.starts_with(own)) return false;
    return true;
}

// The attribute's bytes as the matching reads them: text up to the first zero byte.
QString attributeText(std::string_view bytes) {
    // For the bytes "abc", zero, "def" the result is "abc"; without a zero byte the whole value is
    // taken.
    const size_t end = bytes.find('\0');
    return QString::fromUtf8(bytes.substr(0, end == std::string_view::npos ? bytes.size() : end));
}

} // namespace

// Writes the entry of the current attribute and leaves the others alone. A group row has nothing
// to save and falls through to the default.
void CriterionView::saveValue() {
    switch (attr_) {
    case kAttrName:
    case kAttrExtension:
    case kAttrComment:
        values_[textKey(attr_)] = nameTextField_->text();
        break;
    case kAttrPath:
        values_[kPath] = pathTextField_->text();
        break;
    case kAttrDateModified:
    case kAttrDateCreated:
        // In the other date modes the field is not part of the test, so a date cached earlier
        // stays.
        if (mode_ == kDateSpecifyMode) values_[dateKey(attr_)] = dateField_->dateTime();
        break;
    case kAttrKind:
        values_[kKind] = tagOf(kindPopUp_);
        break;
    case kAttrLabel:
        values_[kLabel] = tagOf(labelPopUp_);
        break;
    case kAttrSize:
        // Text that can't be read as a size leaves the last good number in the cache; the
        // four-character codes below do the same.
        if (const auto bytes = bytesFromSizeText(sizeField_->text(), sizeUnit_))
            values_[kSize] = *bytes;
        break;
    case kAttrType:
    case kAttrCreator:
        if (const auto code = fourCharCodeFromText(typeField_->text()))
            values_[typeKey(attr_)] = *code;
        break;
    case kAttrVisibility:
        values_[kVisibility] = tagOf(visiblePopUp_);
        break;
    case kAttrXattr:
        values_[kXattrName] = xattrKeyField_->text();
        values_[kXattrValue] = xattrValueField_->text();
        break;
    case kAttrSpecificFile:
        values_[kSpecificFile] = fileTextField_->text();
        break;
    default:
        break;
    }
}

// A missing key leaves the control as it is. The test is contains(), not the value, because zero
// and empty text are real values: label 0 has to select "No label".
void CriterionView::reloadInterfaceFromValues() {
    switch (attr_) {
    case kAttrName:
    case kAttrExtension:
    case kAttrComment:
        if (values_.contains(textKey(attr_)))
            nameTextField_->setText(values_.value(textKey(attr_)).toString());
        break;
    case kAttrPath:
        if (values_.contains(kPath)) pathTextField_->setText(values_.value(kPath).toString());
        break;
    case kAttrDateModified:
    case kAttrDateCreated:
        if (values_.contains(dateKey(attr_)))
            dateField_->setDateTime(values_.value(dateKey(attr_)).toDateTime());
        break;
    case kAttrKind:
        if (values_.contains(kKind)) selectTag(kindPopUp_, values_.value(kKind).toInt());
        break;
    case kAttrLabel:
        if (values_.contains(kLabel)) selectTag(labelPopUp_, values_.value(kLabel).toInt());
        break;
    case kAttrSize:
        if (values_.contains(kSize)) {
            const SizeText size = sizeTextFromBytes(values_.value(kSize).toULongLong());
            // The unit has to change together with the text, since saveValue() and ruleCriterion()
            // use sizeUnit_ to turn that text back into bytes.
            sizeUnit_ = size.unitTag;
            selectTag(sizeUnitPopUp_, size.unitTag);
            sizeField_->setText(size.text);
        }
        break;
    case kAttrType:
    case kAttrCreator:
        if (values_.contains(typeKey(attr_)))
            typeField_->setText(textFromFourCharCode(values_.value(typeKey(attr_)).toUInt()));
        break;
    case kAttrVisibility:
        // Any number other than zero selects tag 1, so the menu gets one of its two tags whatever
        // was stored.
        if (values_.contains(kVisibility))
            selectTag(visiblePopUp_, values_.value(kVisibility).toInt() != 0 ? 1 : 0);
        break;
    case kAttrXattr:
        if (values_.contains(kXattrName))
            xattrKeyField_->setText(values_.value(kXattrName).toString());
        if (values_.contains(kXattrValue))
            xattrValueField_->setText(values_.value(kXattrValue).toString());
        break;
    case kAttrSpecificFile:
        if (values_.contains(kSpecificFile))
            showSpecificFile(values_.value(kSpecificFile).toString());
        break;
    default:
        break;
    }
}

// Keeps the field, the remembered path and the icon in step. An empty path clears all three.
void CriterionView::showSpecificFile(const QString& path) {
    fileTextField_->setText(path);
    iconFile_ = path;
    showSpecificFileIcon();
}

void CriterionView::showSpecificFileIcon() {
    if (iconFile_.isEmpty()) {
        fileIconView_->setPixmap(QPixmap());
        return;
    }
    // The fallback for a path that PlaceLooks has no answer for: a plain file under the last part
    // of its path, so that an icon is still drawn.
    const app::PlaceKind unknown{app::PlaceKind::File, false, QFileInfo(iconFile_).fileName()};
    const std::optional<app::PlaceKind> place = app::PlaceLooks::shared().place(iconFile_);
    fileIconView_->setPixmap(app::placeImage(place.value_or(unknown), 16));
}

void CriterionView::processInputPath(const QString& path) {
    if (path.isEmpty()) return;
    // What the user typed for the attribute shown is kept only until the file replaces it.
    saveValue();
    const QString name = QFileInfo(path).fileName();
    values_[kPath] = path;
    values_[kSpecificFile] = path;
    values_[kName] = name;
    values_[kExtension] = model::nameExtension(name);
    const Result<fs::ItemAttributes> read = fs::ItemAttributes::fromPath(path);
    // When the read fails, entries other than the four above keep their earlier values, including
    // what saveValue() just stored.
    if (read.ok()) {
        const fs::ItemAttributes& attributes = read.value();
        const Result<QString> comment = attributes.comments();
        // A comment that can't be read becomes empty text, so that no comment from an earlier file
        // stays beside this file's values.
        values_[kComments] = comment.ok() ? comment.value() : QString();
        values_[kLabel] = attributes.label();
        values_[kVisibility] = attributes.visible() ? 1 : 0;
        // Converted to local time as in fillFromCriterion(), so cached dates have one form
        // whichever way they came in.
        values_[kCreated] = attributes.creationDate().toLocalTime();
        values_[kModified] = attributes.modDate().toLocalTime();
        values_[kSize] = qulonglong(attributes.size());
        values_[kType] = attributes.hfsType();
        values_[kCreator] = attributes.hfsCreator();
        values_[kKind] = int(attributes.kind());
        // The attribute the row names, else the file's first of the user's own by name.
        const QString wanted = values_.value(kXattrName).toString();
        // The name can come from the field itself, as saveValue() has just cached it if the row is
        // showing that attribute.
        if (!wanted.isEmpty()) {
            // The name is tried as given, then with the prefix: "project" finds "user.project"
            // unless an attribute is called just "project". If neither exists the name stays and
            // the value becomes empty.
            const std::string key = wanted.toStdString();
            std::optional<std::string_view> value = attributes.xattrs().value(key);
            if (!value) value = attributes.xattrs().value("user." + key);
            values_[kXattrValue] = value ? attributeText(*value) : QString();
        } else {
            // Keeps the smallest name seen so far, so the result does not depend on the order of
            // the set: of "user.b" and "user.a" it takes "user.a".
            std::optional<fs::XattrSet::Entry> first;
            for (const fs::XattrSet::Entry entry : attributes.xattrs())
                if (isUserAttribute(entry.name) && (!first || entry.name < first->name))
                    first = entry;
            if (first) {
                // Cuts off the five characters of "user.", which isUserAttribute() has made sure
                // are there. "user.project" is cached as "project", and the prefixed lookup above
                // finds it again for the next file.
                values_[kXattrName] = QString::fromUtf8(first->name.substr(5));
                values_[kXattrValue] = attributeText(first->value);
            }
        }
    }
    // Refreshes the controls of the current attribute only; the other new values wait in the
    // cache.
    reloadInterfaceFromValues();
    emit inputChanged();
}

} // namespace vorn::editor
