/*
 * Checks what an event code leads to: its description, its severity and, for some codes, a help
 * anchor. The anchor comes from the code itself or, failing that, from the error archived in the
 * event's details. Unknown codes and unreadable details must still give a usable answer, since
 * every lookup here is expected to return instead of fail.
 */
#include "core/codes/EventCodes.h"
#include "core/archive/ErrorArchive.h"
#include "core/codes/HelpAnchors.h"
#include "core/codes/Severity.h"

#include <gtest/gtest.h>

using namespace vorn;

namespace {
// Packs an error as the anchor lookup expects it: archived, under the key "Error".
QVariantMap detailsWithError(const Error& error) {
    return {{QStringLiteral("Error"), archive::archiveError(error)}};
}
const QString kLoc = QStringLiteral("B8F0F0A4-51B1-4F44-A3F4-0A8E2C3B7D19");
} // namespace

TEST(EventCodes, LogCorruptCodesShareTheirTextButNotTheirAnchor) {
    EXPECT_EQ(descriptionForCode(event::kLogCorrupt), QStringLiteral("Log corrupt"));
    EXPECT_EQ(descriptionForCode(event::kLogCorruptEntry), QStringLiteral("Log corrupt"));
    EXPECT_EQ(helpAnchorForEvent(event::kLogCorrupt, {}), QStringLiteral("logcorrupt"));
    // Same text as the other code, but no anchor, so the description can't be used to pick the
    // help page.
    EXPECT_EQ(helpAnchorForEvent(event::kLogCorruptEntry, {}), std::nullopt);
}

TEST(EventCodes, CopyAttributesIsASuccessThatWarns) {
    EXPECT_EQ(descriptionForCode(event::kCopyAttributes), QStringLiteral("Copy attributes"));
    // Its severity is set apart from that of a plain copy, which the next line expects to be a
    // success.
    EXPECT_EQ(severityForEventCode(event::kCopyAttributes), severity::kWarning);
    EXPECT_EQ(severityForEventCode(event::kCopy), severity::kSuccess);
    EXPECT_EQ(severityForEventCode(event::kFalseError), severity::kError);
}

TEST(EventCodes, UnknownCodeReadsAsInternalErrorAndCountsAsError) {
    // 23 is a gap in the table; an unknown code must never stop the process.
    for (std::uint32_t code : {23u, 48u, 128u, 65535u}) {
        // The number is kept in the text, so code 23 reads "Internal error (23)" and can still be
        // traced.
        EXPECT_EQ(descriptionForCode(code), QStringLiteral("Internal error (%1)").arg(code));
        EXPECT_EQ(severityForEventCode(code), severity::kError);
        EXPECT_EQ(helpAnchorForEvent(code, {}), std::nullopt);
        // The null result is what tells an unknown code from a known one; the other lookups cover
        // it with a fallback.
        EXPECT_EQ(eventInfo(code), nullptr);
    }
}

TEST(EventCodes, SeverityTexts) {
    EXPECT_EQ(descriptionForSeverity(0), QStringLiteral("Success"));
    EXPECT_EQ(descriptionForSeverity(1), QStringLiteral("Warning"));
    EXPECT_EQ(descriptionForSeverity(2), QStringLiteral("Error"));
    // Severities run from 0 to 2. Values just outside on either side show their number instead of
    // borrowing a neighbour's text.
    EXPECT_EQ(descriptionForSeverity(-1), QStringLiteral("Unknown (-1)"));
    EXPECT_EQ(descriptionForSeverity(3), QStringLiteral("Unknown (3)"));
}

// Only some OSStatus codes in the details lead to the file-not-found page: -43, -5029 and -1300
// do, -36 doesn't. POSIX error 2 doesn't either, although it also means a missing file, so the
// domain counts as well as the number.
TEST(HelpAnchors, AnchorsFromErrorNameFileNotFoundOnly) {
    const struct {
        std::uint32_t code;
        QVariantMap details;
        std::optional<QString> anchor;
    } cases[] = {
        {event::kCopyFailed, detailsWithError(Error(errorDomain::osStatus, -43, kLoc)),
         QStringLiteral("filenotfound")},
        {event::kArchivalFailed, detailsWithError(Error(errorDomain::osStatus, -5029, kLoc)),
         QStringLiteral("filenotfound")},
        {event::kCouldntCopyAttributes, detailsWithError(Error(errorDomain::osStatus, -1300, kLoc)),
         QStringLiteral("filenotfound")},
        {event::kCopyFailed, detailsWithError(Error(errorDomain::osStatus, -36, kLoc)),
         std::nullopt},
        {event::kCopyFailed, detailsWithError(Error::posix(2, kLoc)), std::nullopt},
        {event::kCopyFailed, {}, std::nullopt},
        {event::kCopyFailed,
         {{QStringLiteral("Error"), QByteArray("not an archive")}},
         std::nullopt},
        // A table anchor does not look at the error.
        {event::kDiskFull, detailsWithError(Error(errorDomain::osStatus, -43, kLoc)),
         QStringLiteral("diskfull")},
    };
    // Details without an error, or with bytes that are no archive, give no anchor instead of a
    // failure.
    for (const auto& c : cases)
        EXPECT_EQ(helpAnchorForEvent(c.code, c.details), c.anchor) << c.code;
    EXPECT_EQ(helpAnchorForNSErrorData(QByteArray()), std::nullopt);
}
