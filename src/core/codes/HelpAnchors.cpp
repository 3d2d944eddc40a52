/*
 * Picks the help anchor for a run event, either the fixed one of its table row or, for marked
 * events, one drawn from the archived error in the event's details.
 */
#include "core/codes/HelpAnchors.h"

#include "core/archive/ErrorArchive.h"
#include "core/codes/EventCodes.h"
#include "core/util/Log.h"

namespace vorn {

std::optional<QString> helpAnchorForEvent(std::uint32_t code, const QVariantMap& details) {
    const EventInfo* info = eventInfo(code);
    if (!info) return std::nullopt;
    // With no "Error" entry in the details, value() gives an invalid QVariant and so a null array,
    // which yields no anchor.
    if (info->anchorFromError)
        return helpAnchorForNSErrorData(details.value(QStringLiteral("Error")).toByteArray());
    if (info->helpAnchor) return QString::fromLatin1(info->helpAnchor);
    return std::nullopt;
}

std::optional<QString> helpAnchorForNSErrorData(const QByteArray& archivedError) {
    if (archivedError.isNull()) return std::nullopt;
    Result<archive::UnarchivedError> unarchived = archive::unarchiveError(archivedError);
    if (!unarchived) {
        logMessage(QStringLiteral("Exception thrown getting help anchor for error data: %1")
                       .arg(unarchived.error().toString()));
        return std::nullopt;
    }
    const Error& error = unarchived->error;
    // The numbers below have this meaning only as OSStatus codes, so the domain is checked first.
    if (error.domain() != errorDomain::osStatus) return std::nullopt;
    switch (error.code()) {
    case -43:
    case -1300:
    case -5018:
    case -5029:
        return QStringLiteral("filenotfound");
    default:
        return std::nullopt;
    }
}

} // namespace vorn
