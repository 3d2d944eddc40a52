/*
 * Finds a readable text for an error number, given the class of its domain. stringForErrorCode
 * picks the source by class: a switch for own codes, a grouping switch for OSStatus codes, the C
 * library for POSIX numbers. stringForError sits on top of it: it reduces an Error to code and
 * class, then falls back to the error's description and at last to domain and number.
 */
#include "core/codes/ErrorTexts.h"

#include "core/codes/ErrorDomains.h"
#include "core/util/LocalizedString.h"

#include <QCoreApplication>

#include <cstring>

namespace vorn {

namespace {

// QT_TRANSLATE_NOOP expands to the bare literal, so TEXT translates nothing by itself; that is
// left to localizedString and localizedFormat.
#define TEXT(s) QT_TRANSLATE_NOOP("Localizable", s)

// Has an answer for every code, so stringForErrorCode never returns nothing for the own class. An
// unlisted code keeps its number in the text: 15 reads "Internal error (15)".
QString ownErrorText(std::int32_t code) {
    switch (code) {
    case 0:
        return localizedString(TEXT("Couldn't prepare base directory"));
    case 1:
        return localizedString(TEXT("Can't close root directory"));
    case 2:
        return localizedString(TEXT("Couldn't get attributes for file"));
    case 3:
        return localizedString(TEXT("Internal error (3)"));
    case 4:
        return localizedString(TEXT("Can't resolve alias"));
    case 5:
        return localizedString(TEXT("Can't access item"));
    case 6:
        return localizedString(TEXT("Invalid settings"));
    case 7:
        return localizedString(TEXT("Item vanished"));
    case ownError::kNameClash:
        return localizedString(TEXT("Another item's name differs from this one only in case, "
                                    "which the volume doesn't tell apart"));
    case ownError::kNameForbiddenCharacter:
        return localizedString(
            TEXT("Name holds a character the volume can't hold (\" * / : < > ? \\ |)"));
    case ownError::kNameControlCharacter:
        return localizedString(TEXT("Name holds a control character, which the volume can't hold"));
    case ownError::kNameNotUtf8:
        return localizedString(TEXT("Name isn't valid UTF-8 text, which the volume needs"));
    case ownError::kNameTrailingDotOrSpace:
        return localizedString(TEXT("Name ends in a dot or a space, which the volume can't hold"));
    case ownError::kNameNotAscii:
        return localizedString(
            TEXT("Name holds characters beyond ASCII, which the volume's driver refuses"));
    case ownError::kNameTooLongEncrypted:
        return localizedString(TEXT("Name too long for the destination once encrypted"));
    case 42:
        return localizedString(TEXT("Internal error (42)"));
    case 128:
        return localizedString(TEXT("Internal error (128)"));
    case 5817:
        return localizedString(TEXT("Unknown Cocoa error"));
    default:
        return localizedFormat(TEXT("Internal error (%d)"), int(code));
    }
}

// Returns the untranslated literal, which the caller localizes, or null for an unlisted code, so
// that the caller can show the number instead. Codes of one group share a text and can't be told
// apart by it: -43, -1300, -5018 and -5029 all read "File not found". helpAnchorForNSErrorData
// lists the same four.
const char* osStatusText(std::int32_t code) {
    switch (code) {
    case -5031:
    case -46:
    case -44:
        return TEXT("Disk is write-protected");
    case -5029:
    case -5018:
    case -1300:
    case -43:
        return TEXT("File not found");
    case -5026:
    case -121:
    case -42:
        return TEXT("Too many files open at once");
    case -5025:
    case -1407:
    case -48:
        return TEXT("File found instead of folder, or directory already exists");
    case -5023:
    case -5000:
    case -61:
    case -54:
        return TEXT("Access denied");
    case -5016:
        return TEXT("Can't contact server");
    case -5010:
    case -49:
    case -47:
        return TEXT("File in use by another application");
    case -5008:
    case -1429:
    case -1425:
    case -34:
    case -33:
        return TEXT("Disk full");
    case -1423:
    case -1422:
    case -1418:
    case -1413:
    case -1412:
    case -1406:
    case -1405:
    case -1403:
        return TEXT("Internal error");
    case -1310:
        return TEXT("File, folder, or volume is too big");
    case -1302:
        return TEXT("Folder found instead of file, or file already exists");
    case -128:
        return TEXT("User canceled");
    case -120:
        return TEXT("Directory not found");
    case -64:
    case -56:
    case -35:
        return TEXT("Volume not found");
    case -45:
        return TEXT("File is locked");
    case -41:
        return TEXT("Out of memory");
    case -37:
        return TEXT("Illegal filename");
    case -36:
        return TEXT("I/O error");
    default:
        return nullptr;
    }
}

#undef TEXT

QString posixErrorText(std::int32_t code) {
    char buffer[256];
    // The GNU strerror_r: thread-safe, and answers a text even for unknown numbers.
    const char* message = strerror_r(code, buffer, sizeof buffer);
    // The message may lie in the local buffer or in static storage, so it is copied into a QString
    // before the buffer goes away. The number follows because messages alone can be vague.
    return QString::asprintf("%s (%d)", message, int(code));
}

} // namespace

std::optional<QString> stringForErrorCode(std::int32_t code, std::uint8_t domainCode) {
    switch (domainCode) {
    case errorDomainCode::kOwn:
        return ownErrorText(code);
    case errorDomainCode::kOSStatus:
        if (const char* text = osStatusText(code)) return localizedString(text);
        // A code outside the groups still shows its number: -50 reads "System error (-50)".
        return localizedFormat(QT_TRANSLATE_NOOP("Localizable", "System error (%d)"), int(code));
    case errorDomainCode::kPosix:
        return posixErrorText(code);
    // No error, other domains and Mach end here; the choice of a fallback is left to the caller.
    default:
        return std::nullopt;
    }
}

// Classifies with domainFromString, so a Mach error counts as "other" and takes the description
// path below.
QString stringForError(const Error& error) {
    if (std::optional<QString> text =
            stringForErrorCode(error.code(), domainFromString(error.domain())))
        return *text;
    // Reached only by classes without a text. For own, OSStatus and POSIX errors the description
    // is not consulted, even for unlisted codes.
    const QString description = error.description();
    if (!description.isEmpty()) return description;
    return QStringLiteral("%1 error %2").arg(error.domain()).arg(error.code());
}

} // namespace vorn
