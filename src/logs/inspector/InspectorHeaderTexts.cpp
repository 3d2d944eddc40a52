/*
 * Composes the header lines and picks the large image for a run or for a logged item. Both
 * functions first derive a status line, in which errors outrank warnings and warnings outrank the
 * plain outcome, and then append plain text lines. Nothing is kept between calls: the texts
 * reflect the run or item, and for a run the queue status and the time passed in, at the moment of
 * the call.
 */
#include "logs/inspector/InspectorHeaderTexts.h"

#include "app/base/RunQueueStatus.h"
#include "app/roots/CodeImages.h"
#include "core/codes/ActionTexts.h"
#include "core/codes/Formatting.h"
#include "core/codes/Reasons.h"
#include "core/model/Script.h"
#include "core/util/LocalizedString.h"
#include "logs/inspector/InspectorEventRows.h"
#include "logs/reader/Event.h"
#include "logs/reader/LogItem.h"
#include "logs/reader/RunLogReading.h"


namespace vorn::logs {

namespace {

app::AttributedText line(const QString& text) {
    return app::AttributedText(text);
}

} // namespace

// The status line comes first, chosen from the result and the event counts, and the time lines
// follow. The caller supplies the current time, so the elapsed time of a run in progress moves on
// only when the header is made again with a later one.
InspectorHeader runLogHeader(RunLogReading& run,
                             const std::function<int(const QString& scriptUuid)>& scriptStatus,
                             const QDateTime& now) {
    InspectorHeader header;
    // This is the starting value: a success keeps it, and so does a run in progress that is not
    // being previewed. The other branches replace it.
    header.imageName = QStringLiteral("Success64");
    const int result = run.result();
    const quint32 errors = run.numEventsWithSeverity(2);
    const quint32 warnings = run.numEventsWithSeverity(1);
    if (result == model::kRunResultInProgress) {
        const model::Script* script = run.parentScript();
        // The callback is asked only when the run has a script; without one the status is 0.
        const int status = script ? scriptStatus(script->value(u"uuid").toString()) : 0;
        if (status == app::kPreviewQueued || status == app::kPreviewing ||
            status == app::kPreviewShown) {
            header.lines << app::iconAndTextString(QStringLiteral("Preview16"),
                                                   localizedString(" Previewing"));
            header.imageName = QStringLiteral("Preview64");
        } else {
            header.lines << app::iconAndTextString(QStringLiteral("Run16"),
                                                   localizedString(" Running"));
        }
    } else if (errors == 0 && result != model::kRunResultFailed &&
               result != model::kRunResultCrashed) {
        // Warnings are tested before cancellation, so a canceled run with one warning reads "
        // Warning occurred", not " Canceled".
        if (warnings > 0) {
            header.lines << app::iconAndTextString(
                QStringLiteral("Warning16"), localizedString(warnings == 1 ? " Warning occurred"
                                                                           : " Warnings occurred"));
            header.imageName = QStringLiteral("Warning64");
        } else if (result == model::kRunResultCanceled) {
            header.lines << app::iconAndTextString(QStringLiteral("Warning16"),
                                                   localizedString(" Canceled"));
            header.imageName = QStringLiteral("Warning64");
        } else {
            header.lines << app::iconAndTextString(QStringLiteral("Success16"),
                                                   localizedString(" Success"));
        }
    } else {
        // One error event is enough to get here, even if the run was canceled. A failed or crashed
        // run may have no error events at all; a count of 0 then takes the singular text.
        header.lines << app::iconAndTextString(
            QStringLiteral("Error16"),
            localizedString(errors < 2 ? " Error occurred" : " Errors occurred"));
        header.imageName = QStringLiteral("Error64");
    }
    const QDateTime start = run.startTime(), end = run.endTime();
    header.lines << line(localizedObjectFormat("Started: %@", {inspectorDateText(start)}));
    // A run in progress has no "Ended" line, so its header has three lines where a finished run
    // has four.
    if (result == model::kRunResultInProgress) {
        // The difference is in milliseconds and the formatter is given seconds: 90500 becomes
        // 90.5.
        header.lines << line(localizedObjectFormat(
            "Elapsed Time: %@", {stringForTimeInterval(double(start.msecsTo(now)) / 1000.0)}));
    } else if (!end.isValid()) {
        // Without a valid end no duration can be worked out, so both lines say so.
        header.lines << line(localizedString("Ended: Unknown"))
                     << line(localizedString("Elapsed Time: Unknown"));
    } else {
        header.lines << line(localizedObjectFormat("Ended: %@", {inspectorDateText(end)}))
                     << line(localizedObjectFormat(
                            "Elapsed Time: %@",
                            {stringForTimeInterval(double(start.msecsTo(end)) / 1000.0)}));
    }
    return header;
}

InspectorHeader logItemHeader(LogItem& item) {
    InspectorHeader header;
    // Only severities 1 and 2 are counted; an item whose events all have others is described by
    // its action.
    int warnings = 0, errors = 0;
    for (const Event* event : item.events()) {
        if (event->severity() == 1) ++warnings;
        if (event->severity() == 2) ++errors;
    }
    // Only the part after the last slash is shown: "a/b/c.txt" gives "c.txt". An item without a
    // subpath gets an empty first line.
    header.lines << line(item.subpath().value_or(QString()).section(u'/', -1));
    // One error and three warnings read " 1 error occurred"; the warnings go unmentioned.
    if (errors > 0)
        header.lines << app::iconAndTextString(
            QStringLiteral("Error16"), errors == 1 ? localizedString(" 1 error occurred")
                                                   : localizedFormat(" %d errors occurred", errors));
    else if (warnings > 0)
        header.lines << app::iconAndTextString(
            QStringLiteral("Warning16"), warnings == 1
                                             ? localizedString(" 1 warning occurred")
                                             : localizedFormat(" %d warnings occurred", warnings));
    else
        header.lines << app::iconAndTextString(
            QStringLiteral("Success16"),
            QLatin1Char(' ') + descriptionForAction(std::uint32_t(item.action())));
    // The presence of the key decides, not its value, so a reason code of 0 gets its line too.
    if (const std::optional<QVariantMap>& details = item.details();
        details && details->contains(QStringLiteral("DetailsReason")))
        header.lines << line(localizedString("Reason: ") +
                             stringForReason(std::int32_t(
                                 details->value(QStringLiteral("DetailsReason")).toLongLong())));
    return header;
}

} // namespace vorn::logs
