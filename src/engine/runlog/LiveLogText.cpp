/*
 * Builds the text of live log entries: a header from a subpath and action, or one or two lines
 * from an event code and its details. The wording comes from localized formats and the code
 * tables, and all lines share one timestamp format. The functions only return text and keep no
 * state.
 */
#include "engine/runlog/LiveLogText.h"

#include "core/archive/ErrorArchive.h"
#include "core/codes/ActionTexts.h"
#include "core/codes/ErrorTexts.h"
#include "core/codes/EventCodes.h"
#include "core/codes/Severity.h"
#include "core/util/LocalizedString.h"

#include <initializer_list>

namespace vorn::engine {

namespace {

// Fills the object placeholders ("%@") of a looked-up format in order.
QString fillObjects(const QString& format, std::initializer_list<QString> values) {
    QString out;
    out.reserve(format.size() + 64);
    auto value = values.begin();
    for (qsizetype i = 0; i < format.size(); ++i) {
        // A placeholder with no value left is copied as it stands. Inserted values are not scanned
        // again, so a path that contains "%@" comes through whole.
        if (format[i] == QLatin1Char('%') && i + 1 < format.size() &&
            format[i + 1] == QLatin1Char('@') && value != values.end()) {
            out += *value++;
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

} // namespace

QString liveLogTimestamp(const QDateTime& when) {
    return when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QString logStringForSubpath(const std::optional<QString>& subpath, std::uint8_t action,
                            const QDateTime& when) {
    if (!subpath)
        return fillObjects(localizedString("[%@] Global message:\n"), {liveLogTimestamp(when)});
    return fillObjects(localizedString("[%@] Performing '%@' on '%@'\n"),
                       {liveLogTimestamp(when), descriptionForAction(action), *subpath});
}

QString logStringForEventCode(std::uint32_t code, const QVariantMap& details,
                              const QDateTime& when) {
    const QString time = liveLogTimestamp(when);
    const std::uint8_t severity = severityForEventCode(code);
    // One arg() call with all the values fills the markers in a single pass, so a "%1" inside an
    // event text isn't replaced.
    QString text = QStringLiteral("[%1]   %2: %3\n")
                       .arg(time, descriptionForSeverity(severity), descriptionForCode(code));
    if (severity != severity::kError) return text;
    const QVariant archived = details.value(QStringLiteral("Error"));
    // A missing or unreadable archived error isn't reported; the event keeps its first line alone.
    if (archived.typeId() != QMetaType::QByteArray) return text;
    const Result<archive::UnarchivedError> error = archive::unarchiveError(archived.toByteArray());
    if (!error) return text;
    // As many spaces as the severity word has letters, and two more in the format for ": ", put
    // the error text under the event text in a fixed-width font.
    const QString indent(descriptionForSeverity(severity::kError).size(), QLatin1Char(' '));
    return text + QStringLiteral("[%1]   %2  %3\n").arg(time, indent, stringForError(error->error));
}

} // namespace vorn::engine
