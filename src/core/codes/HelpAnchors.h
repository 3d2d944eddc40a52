#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <optional>

namespace vorn {

// The help-book anchor of an event with the given code and details: the event table's anchor,
// or for the events whose anchor depends on their error, the anchor of the keyed-archived error
// under "Error" in the details.
std::optional<QString> helpAnchorForEvent(std::uint32_t code, const QVariantMap& details);

// "filenotfound" for an archived OSStatus "file not found" error (-43, -1300, -5018, -5029);
// nothing for any other error, for a null archive, and for an archive that can't be read (logged).
std::optional<QString> helpAnchorForNSErrorData(const QByteArray& archivedError);

} // namespace vorn
