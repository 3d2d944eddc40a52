#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <optional>

namespace vorn::engine {

// The lines of a run's live log, the text a mailed run summary carries. Each line starts with a
// local timestamp "yyyy-MM-dd HH:mm:ss.zzz" (milliseconds last).
QString liveLogTimestamp(const QDateTime& when);

// The header line of an entry: "[<time>] Performing '<action>' on '<subpath>'\n", or for an entry
// without item "[<time>] Global message:\n".
QString logStringForSubpath(const std::optional<QString>& subpath, std::uint8_t action,
                            const QDateTime& when = QDateTime::currentDateTime());

// The line of an event: "[<time>]   <severity>: <event text>\n"; an error event whose details
// hold an archived "Error" gets a second line with the error's text under the first one's.
QString logStringForEventCode(std::uint32_t code, const QVariantMap& details,
                              const QDateTime& when = QDateTime::currentDateTime());

} // namespace vorn::engine
