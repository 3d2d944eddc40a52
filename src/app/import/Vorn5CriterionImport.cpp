/*
 * Turns one criterion of an imported rule into a stored object beneath its parent. The attribute
 * number picks the entity, and the key text is then read as text, number, date, size or
 * four-character code to suit it. Relation, order and the parent's matchAll are set on every
 * object made. An unknown attribute or a bad code gives null and stores nothing, while an unknown
 * relation or size unit is only logged and the criterion is kept.
 */
#include "app/import/Vorn5CriterionImport.h"

#include "core/model/FourCharCode.h"
#include "core/store/ManagedObject.h"
#include "core/store/ObjectContext.h"
#include "core/util/Log.h"

#include <QDateTime>
#include <QTimeZone>

namespace vorn::app {

namespace {

// These values are matched against the attribute number in the imported data, so they must not be
// renumbered.
enum Attr {
    kName = 0,
    kPath = 1,
    kExtension = 2,
    kModified = 3,
    kCreated = 4,
    kKind = 5,
    kLabel = 6,
    kSize = 7,
    kType = 8,
    kCreator = 9,
    kVisibility = 10,
    kComments = 11,
};

// Null for a number outside the list, which the caller takes as a criterion to leave out.
const char* entityFor(int attr) {
    switch (attr) {
    case kName: return "FileNameRuleCriterion";
    case kPath: return "PathRuleCriterion";
    case kExtension: return "FileExtensionRuleCriterion";
    case kModified: return "DateModifiedRuleCriterion";
    case kCreated: return "DateCreatedRuleCriterion";
    case kKind: return "KindRuleCriterion";
    case kLabel: return "LabelRuleCriterion";
    case kSize: return "SizeRuleCriterion";
    case kType: return "TypeRuleCriterion";
    case kCreator: return "CreatorRuleCriterion";
    case kVisibility: return "VisibilityRuleCriterion";
    case kComments: return "CommentsRuleCriterion";
    default: return nullptr;
    }
}

// "2007-05-03 10:00:00 +0200": the calendar-date text form.
QDateTime calendarDate(const QString& text) {
    const QString trimmed = text.trimmed();
    // The date and time are also parted by a space, so the last one marks where the zone begins.
    const qsizetype space = trimmed.lastIndexOf(QLatin1Char(' '));
    if (space < 0) return {};
    const QString zone = trimmed.mid(space + 1);
    if (zone.size() != 5 || (zone[0] != QLatin1Char('+') && zone[0] != QLatin1Char('-')))
        return {};
    bool ok = false;
    const int hhmm = zone.mid(1).toInt(&ok);
    if (!ok) return {};
    // "+0200" reads as 200, giving 2 * 3600 + 0 = 7200 seconds; "-0330" gives 3 * 3600 + 30 * 60 =
    // 12600, negated.
    const int offset = (hhmm / 100 * 3600 + hhmm % 100 * 60) * (zone[0] == QLatin1Char('-') ? -1 : 1);
    QDateTime date = QDateTime::fromString(trimmed.left(space), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!date.isValid()) return {};
    // Keeps the clock time and changes only its zone, so 10:00:00 at +0200 stands for 08:00:00
    // UTC.
    date.setTimeZone(QTimeZone(offset));
    return date;
}

// Bytes in one unit, by the imported unit number; 0 marks an unknown one.
quint64 sizeFactor(int unit) {
    switch (unit) {
    case 4: return 1;
    case 5: return 1024;
    case 6: return 1024 * 1024;
    case 7: return 1024ull * 1024 * 1024;
    default: return 0;
    }
}

// Several old kinds fold into one: 1 and 2 both become folder, and any number not listed becomes
// file.
int kindFor(int oldKind) {
    if (oldKind == 0) return 2;                  // alias or link
    if (oldKind == 1 || oldKind == 2) return 1;  // folder
    return 0;                                    // file
}

} // namespace

store::ManagedObject* addImportedCriterion(const Vorn5RuleCriterion& criterion,
                                           store::ManagedObject& parent, unsigned index) {
    const char* entity = entityFor(criterion.attr);
    if (!entity) {
        logMessage(QStringLiteral("Unknown imported rule criterion type."));
        return nullptr;
    }
    // The code is checked before the insert below, so a rejected criterion leaves no half-filled
    // object in the context.
    std::optional<quint32> code;
    if (criterion.attr == kType || criterion.attr == kCreator) {
        code = model::fourCharCodeFromText(criterion.key);
        if (!code) {
            logMessage(QStringLiteral("Imported %1 code \"%2\" isn't four characters; the "
                                      "criterion is left out.")
                           .arg(criterion.attr == kType ? QStringLiteral("type")
                                                        : QStringLiteral("creator"),
                                criterion.key));
            return nullptr;
        }
    }
    store::ManagedObject* leaf = parent.context()->insert(QString::fromLatin1(entity));
    // Text that is no number gives 0. Only the kind, label, visibility and relative date cases use
    // this value.
    const int number = criterion.key.toInt();
    switch (criterion.attr) {
    case kName:
    case kPath:
    case kExtension:
    case kComments: leaf->setValue(u"text", criterion.key); break;
    case kModified:
    case kCreated:
        // Relation 9 is a relative date, kept as a count and its unit; 4, 6, 7 and 8 compare with
        // a fixed date. Text that calendarDate can't read stores an invalid date.
        if (criterion.rel == 9) {
            leaf->setValue(u"unit", criterion.unit);
            leaf->setValue(u"count", number);
        } else if (criterion.rel == 4 || criterion.rel == 6 || criterion.rel == 7 ||
                   criterion.rel == 8) {
            leaf->setValue(u"date", calendarDate(criterion.key));
        } else {
            // Only logged: the criterion is still added with its relation, but without a date or
            // count.
            logMessage(criterion.attr == kModified
                           ? QStringLiteral("unknown relation in imported modification date criterion.")
                           : QStringLiteral("unknown relation in imported creation date criterion."));
        }
        break;
    case kKind: leaf->setValue(u"kind", kindFor(number)); break;
    case kLabel: leaf->setValue(u"label", number); break;
    case kSize: {
        const quint64 factor = sizeFactor(criterion.unit);
        if (factor == 0) logMessage(QStringLiteral("unknown size in imported size rule criterion"));
        // A key of "3" with unit 6 gives 3 * 1048576 = 3145728 bytes. An unknown unit has factor
        // 0, so the stored size is 0.
        leaf->setValue(u"size", quint64(criterion.key.toULongLong()) * factor);
        break;
    }
    // The code is present here, since a type or creator without one has already returned.
    case kType: leaf->setValue(u"type", *code); break;
    case kCreator: leaf->setValue(u"creator", *code); break;
    case kVisibility: leaf->setValue(u"visible", number); break;
    }
    leaf->setValue(u"rel", quint16(criterion.rel));
    leaf->setValue(u"order", double(index));
    // Copied from the parent, so set matchAll on the parent before adding its criteria; a later
    // change there doesn't reach this object through this code.
    leaf->setValue(u"matchAll", parent.value(u"matchAll").toBool());
    parent.addToMany(u"criteria", leaf);
    return leaf;
}

} // namespace vorn::app
