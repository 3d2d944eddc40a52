/*
 * Turns a numeric reason code into display text in two steps: a switch picks an untranslated
 * literal, and the public function passes it to the localization helper on each call. A number
 * without a case yields a formatted message carrying that number, so the result still tells the
 * user which code was met.
 */
#include "core/codes/Reasons.h"

#include "core/util/LocalizedString.h"

#include <QCoreApplication>

namespace vorn {

namespace {
// QT_TRANSLATE_NOOP expands to the bare literal, so nothing is translated inside the switch; the
// lookup happens in stringForReason.
#define TEXT(s) QT_TRANSLATE_NOOP("Localizable", s)
// Returns a string literal, valid for the life of the program, or null for a number without a
// case. The numbers must match the constants in Reasons.h: 17 here is kCouldntScanAllCopies there.
const char* reasonText(std::int32_t reason) {
    switch (reason) {
    case 0:
        return TEXT("Unknown");
    case 1:
        return TEXT("Chosen by user");
    case 2:
        return TEXT("Forced by parent directory");
    case 3:
        return TEXT("Item is the base directory");
    case 4:
        return TEXT("Item is archive folder");
    case 5:
        return TEXT("Item vanished");
    case 6:
        return TEXT("Configured to leave in destination");
    case 7:
        return TEXT("Configured to remove extra files from destination");
    case 8:
        return TEXT("Item was deleted from source");
    case 9:
        return TEXT("Item wasn't previously seen in source");
    case 10:
        return TEXT("Item is a special type that shouldn't be copied");
    case 11:
        return TEXT("Item is a folder in one place but a file in another");
    case 12:
        return TEXT("Item deleted since last run");
    case 13:
        return TEXT("Directory already exists");
    case 14:
        return TEXT("New item");
    case 15:
        return TEXT("Configured to replace newer items in destination");
    case 16:
        return TEXT("File was updated");
    case 17:
        return TEXT("Couldn't scan all copies (see log)");
    case 18:
        return TEXT("Name can't be used on every root (see log)");
    case 19:
        return TEXT("Changed on both sides within the date tolerance");
    case 20:
        return TEXT("Stored unencrypted in an encrypted folder");
    case 21:
        return TEXT("Stored encrypted in a folder no longer encrypted");
    // The numbering has gaps: 22 to 49, 51 to 99 and 105 to 126 reach the default.
    case 50:
        return TEXT("Excluded by rule");
    case 100:
        return TEXT("Destination copy modified since last run");
    case 101:
        return TEXT("Multiple copies modified");
    case 102:
        return TEXT("Item modified in one location but deleted from another");
    case 103:
        return TEXT("Destination copy newer than source copy");
    case 104:
        return TEXT("New item has different modification dates on different copies");
    case 127:
        return TEXT("Item already in synch");
    default:
        return nullptr;
    }
}
#undef TEXT
} // namespace

QString stringForReason(std::int32_t reason) {
    // The null pointer, not the value, selects the fallback: 0 has its own text "Unknown", while
    // 22 gives "Unknown reason code (22)".
    if (const char* text = reasonText(reason)) return localizedString(text);
    return localizedFormat(QT_TRANSLATE_NOOP("Localizable", "Unknown reason code (%d)"),
                           int(reason));
}

} // namespace vorn
