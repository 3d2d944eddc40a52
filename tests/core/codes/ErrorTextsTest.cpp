/*
 * Pins how an error's domain string becomes a small code, and how a code and domain become the
 * text shown for an error. The lookup by number can answer that it has no text, while the lookup
 * for a whole error then falls back to the error's own description, and at last to its domain and
 * number. The tables below hold one case a row, so a new text or domain needs a row here.
 */
#include "core/codes/ErrorTexts.h"
#include "core/codes/ErrorDomains.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace vorn;

namespace {
// Third argument of every Error built in this file; none of the expected texts contains it.
const QString kLoc = QStringLiteral("7D1B3C8A-2F4E-4B9A-8E6D-5C0A1F2B3E4D");
}

TEST(ErrorDomains, DomainStringsToCodes) {
    const struct {
        QString domain;
        std::uint8_t code;
        std::uint8_t textCode; // domainFromString knows no Mach domain
    } cases[] = {
        {QString(), 0, 0},          {errorDomain::vorn, 2, 2},
        {errorDomain::posix, 3, 3}, {errorDomain::osStatus, 4, 4},
        {errorDomain::mach, 5, 1},  {QStringLiteral("NSCocoaErrorDomain"), 1, 1},
        {QStringLiteral(""), 1, 1},
    };
    for (const auto& c : cases) {
        // The two lookups agree except on the Mach domain, which gives 5 here and 1, the answer
        // for an unlisted domain, below. A null domain string gives 0 in both.
        EXPECT_EQ(errorDomainCodeForDomainString(c.domain), c.code) << c.domain.toStdString();
        EXPECT_EQ(domainFromString(c.domain), c.textCode) << c.domain.toStdString();
    }
}

TEST(ErrorTexts, TextsByDomain) {
    const struct {
        std::int32_t code;
        std::uint8_t domain;
        // No value means that the domain offers no text at all. That differs from an unknown code
        // in a domain with texts, which still gets one with its number, such as "System error
        // (-9999)".
        std::optional<QString> text;
    } cases[] = {
        {0, errorDomainCode::kOwn, QStringLiteral("Couldn't prepare base directory")},
        {7, errorDomainCode::kOwn, QStringLiteral("Item vanished")},
        {ownError::kNameClash, errorDomainCode::kOwn,
         QStringLiteral("Another item's name differs from this one only in case, which the "
                        "volume doesn't tell apart")},
        {ownError::kNameForbiddenCharacter, errorDomainCode::kOwn,
         QStringLiteral("Name holds a character the volume can't hold (\" * / : < > ? \\ |)")},
        {ownError::kNameNotAscii, errorDomainCode::kOwn,
         QStringLiteral("Name holds characters beyond ASCII, which the volume's driver refuses")},
        {ownError::kNameTooLongEncrypted, errorDomainCode::kOwn,
         QStringLiteral("Name too long for the destination once encrypted")},
        {15, errorDomainCode::kOwn, QStringLiteral("Internal error (15)")},
        {5817, errorDomainCode::kOwn, QStringLiteral("Unknown Cocoa error")},
        {99, errorDomainCode::kOwn, QStringLiteral("Internal error (99)")},
        {-43, errorDomainCode::kOSStatus, QStringLiteral("File not found")},
        {-5000, errorDomainCode::kOSStatus, QStringLiteral("Access denied")},
        {-35, errorDomainCode::kOSStatus, QStringLiteral("Volume not found")},
        {-1403, errorDomainCode::kOSStatus, QStringLiteral("Internal error")},
        {-1302, errorDomainCode::kOSStatus,
         QStringLiteral("Folder found instead of file, or file already exists")},
        {-9999, errorDomainCode::kOSStatus, QStringLiteral("System error (-9999)")},
        {ENOENT, errorDomainCode::kPosix, QStringLiteral("No such file or directory (2)")},
        {2, errorDomainCode::kMach, std::nullopt},
        {2, errorDomainCode::kOther, std::nullopt},
        {2, errorDomainCode::kNone, std::nullopt},
    };
    // The number alone doesn't decide: 2 reads as a missing file under POSIX but has no text under
    // Mach. The failure message prints only the code, so rows that share one have to be told apart
    // by the texts.
    for (const auto& c : cases)
        EXPECT_EQ(stringForErrorCode(c.code, c.domain), c.text) << c.code;
}

TEST(ErrorTexts, ErrorWithoutATextFallsBackToItsDescription) {
    // The Mach domain has no text for its codes, so the description carried by the error is used.
    EXPECT_EQ(stringForError(Error(errorDomain::mach, 2, kLoc)
                                 .with(kErrorDescriptionKey, QStringLiteral("port died"))),
              QStringLiteral("port died"));
    // This error carries no description, so the text can only come from the table for its domain.
    EXPECT_EQ(stringForError(Error(errorDomain::osStatus, -45, kLoc)),
              QStringLiteral("File is locked"));
    // No description at all still names the error.
    EXPECT_EQ(stringForError(Error(errorDomain::mach, 2, kLoc)),
              QStringLiteral("NSMachErrorDomain error 2"));
}
