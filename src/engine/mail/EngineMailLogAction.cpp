/*
 * Turns a script's current run log into a mail and hands it to the SMTP sender. The log is first
 * reduced to a summary, which decides whether a mail is due at all. Server setting, message and
 * envelope then go into one job, and the call blocks until the sending ends or the limit passes.
 */
#include "engine/mail/EngineMailLogAction.h"

#include "core/model/AbstractRunLog.h"
#include "core/model/Script.h"
#include "core/util/LocalizedString.h"
#include "core/util/Log.h"
#include "engine/mail/MailDelivery.h"
#include "engine/mail/MailMessage.h"
#include "engine/mail/MailRunSummary.h"
#include "engine/mail/MailServerSetting.h"

#include <stdexcept>

namespace vorn::engine {

namespace {

RunSummary summaryOf(const model::AbstractRunLog* record) {
    RunSummary summary;
    // The end is the moment of this call. Without a record it is the one field set, and the counts
    // stay zero.
    summary.endTime = QDateTime::currentDateTime();
    if (!record) return summary;
    summary.startTime = record->startTime();
    for (int severity = 0; severity < 3; ++severity)
        summary.counts[std::size_t(severity)] = record->numEventsWithSeverity(severity);
    try {
        summary.liveLog = record->liveLogString().value_or(QString());
    } catch (const std::logic_error&) {
        // a record that keeps no live log: the counts are the summary
    }
    return summary;
}

} // namespace

void EngineMailLogAction::actWithScript(model::Script& script) {
    const model::AbstractRunLog* record = script.currentRunLog();
    const RunSummary summary = summaryOf(record);
    // Index 1 holds warnings and 2 errors. A missing record has zeros in both, so with this option
    // it sends no mail.
    if (onlyEmailOnProblems() && summary.counts[1] == 0 && summary.counts[2] == 0) return;

    const std::optional<MailServer> server = parseMailServerSetting(smtpServer());
    // The parser has logged the reason by now.
    if (!server) return;

    const MailMessageParts parts{
        .from = from(),
        .to = to(),
        .subject = localizedObjectFormat("Vorn run log for script '%@'", {script.name()}),
        .body = runSummaryText(summary),
        .date = summary.endTime};
    SmtpJob job;
    job.host = server->host;
    job.port = server->port;
    // The envelope takes the bare address, while the headers keep the display name.
    job.envelopeFrom = envelopeAddress(parts.from);
    job.envelopeTo = envelopeAddress(parts.to);
    job.message = composeMailMessage(parts);
    job.authenticate = authType() != 0;
    if (job.authenticate) {
        job.username = authUsername().toUtf8();
        job.password = authPassword().toUtf8();
    }
    // The result isn't needed, as failures reach the log through the callback. The callback
    // captures nothing, so the sending thread can still use it after this action is gone.
    deliverWithinLimit(std::move(job), kMailSendLimit,
                       [](const QString& line) { logMessage(line); });
}

} // namespace vorn::engine
