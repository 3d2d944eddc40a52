/*
 * Turns a script's runs since a given time into counts, and the counts into at most one notice.
 * countRunsSince first has stale runs put right, then reads the batches and lets the store count
 * the runs outside batches, adding both to the same RunCounts. runSummary needs only the name and
 * those counts and picks the gravest thing they show. Store errors are logged and give empty
 * results, so they never reach the caller.
 */
#include "logs/summary/RunSummaries.h"

#include "core/codes/Formatting.h"
#include "core/model/RunLog.h"
#include "core/model/Script.h"
#include "core/store/FetchRequest.h"
#include "core/store/ObjectContext.h"
#include "core/util/LocalizedString.h"
#include "core/util/Log.h"
#include "logs/reader/RunValidation.h"
#include "logs/summary/SummarySubItem.h"

namespace vorn::logs {

namespace {

using store::Predicate;

// The script's runs that ended since the time: by their end, or by their start while they have
// none.
Predicate endedSince(const model::Script& script, const QDateTime& since) {
    // The query value has to be a plain ManagedObject pointer, hence the cast to the base and the
    // const_cast; the script is only compared with, not changed.
    const auto* owner = static_cast<const store::ManagedObject*>(&script);
    // With a time of 10:00, a run from 9:50 to 10:05 is in, and so is one that ended at 10:00
    // sharp. A run without an end that started at 9:50 is out.
    return Predicate::equals(QStringLiteral("parentScript"),
                             QVariant::fromValue(const_cast<store::ManagedObject*>(owner))) &&
           (Predicate::greaterOrEqual(QStringLiteral("endTime"), since) ||
            (Predicate::isNull(QStringLiteral("endTime")) &&
             Predicate::greaterOrEqual(QStringLiteral("startTime"), since)));
}

QList<store::ManagedObject*> fetched(store::ObjectContext& context, const QString& entity,
                                     const Predicate& predicate) {
    // A failed read gives an empty list, which callers can't tell from there being no runs.
    Result<QList<store::ManagedObject*>> found = context.fetch(entity, predicate);
    if (found) return *found;
    logMessage(
        QStringLiteral("The summary couldn't read the runs: %1").arg(found.error().toString()));
    return {};
}

quint32 counted(store::ObjectContext& context, const Predicate& predicate) {
    // Only the number of matching rows is asked for; a failed count is logged and adds 0.
    Result<int> rows = context.count(store::FetchRequest{QStringLiteral("RunLog"), predicate});
    if (rows) return quint32(*rows);
    logMessage(
        QStringLiteral("The summary couldn't count the runs: %1").arg(rows.error().toString()));
    return 0;
}

} // namespace

RunCounts countRunsSince(const model::Script& script, const QDateTime& since) {
    RunCounts counts;
    store::ObjectContext* context = script.context();
    // A script outside any context has no store to ask. Its counts stay 0, for which runSummary
    // gives no notice.
    if (!context) return counts;
    // Both conditions are shared by the queries below. The pass over runs in progress has to come
    // first: a run it marks crashed no longer matches inProgress, so the later queries can pick it
    // up as failed.
    const Predicate ended = endedSince(script, since);
    const Predicate inProgress =
        Predicate::equals(QStringLiteral("result"), int(model::kRunResultInProgress));
    // A run still marked under way whose engine is gone is marked crashed before it counts.
    for (store::ManagedObject* object :
         fetched(*context, QStringLiteral("AbstractRunLog"), ended && inProgress))
        if (auto* run = dynamic_cast<model::AbstractRunLog*>(object)) validateRun(*run);
    // Each comparison adds 0 or 1, so these are numbers of runs, not of events: a batch with 5
    // errors and 2 warnings adds 1 to errors and 1 to warnings.
    const auto add = [&counts](const model::AbstractRunLog& run) {
        ++counts.runs;
        counts.warnings += run.numEventsWithSeverity(1) > 0;
        counts.errors += run.numEventsWithSeverity(2) > 0;
        if (run.result() == model::kRunResultFailed || run.result() == model::kRunResultCrashed)
            ++counts.failed;
    };
    // A batch's counts are its members': each batch is read whole.
    for (store::ManagedObject* object :
         fetched(*context, QStringLiteral("BatchRunLog"), ended && !inProgress))
        if (auto* batch = dynamic_cast<model::AbstractRunLog*>(object)) add(*batch);
    // A script's own runs, thousands of them, are counted in the store without being read.
    const Predicate single =
        ended && !inProgress && Predicate::isNull(QStringLiteral("parentBatchRun"));
    // The four counts overlap. A crashed run that logged errors is in runs, failed and errors
    // alike, so failed and errors mustn't be added up or taken from runs to find the good ones.
    counts.runs += counted(*context, single);
    counts.failed += counted(*context, single && Predicate::in(QStringLiteral("result"),
                                                               {int(model::kRunResultFailed),
                                                                int(model::kRunResultCrashed)}));
    counts.warnings +=
        counted(*context, single && Predicate::greater(QStringLiteral("numWarnings"), 0));
    counts.errors +=
        counted(*context, single && Predicate::greater(QStringLiteral("numErrors"), 0));
    return counts;
}

std::optional<RunSummary> runSummary(const QString& scriptName, const RunCounts& counts) {
    // The text is rich text, so a name such as "a<b" has to be escaped there; the title is given
    // the name as it is.
    const QString name = scriptName.toHtmlEscaped();
    const QString runs = stringForNumber(counts.runs);
    const auto summary = [&](int severity, const char* title, const char* text,
                             QStringList arguments) {
        // The name fills the first placeholder of each text, so callers pass only what comes after
        // it, in the order the text uses it.
        arguments.prepend(name);
        return RunSummary{severity, localizedObjectFormat(title, {scriptName}),
                          localizedObjectFormat(text, arguments)};
    };
    // The order of the checks is the ranking: failed, then errors, then warnings, then success.
    // Counts of 5 runs, 1 failed and 3 with errors give only the notice "on one run (out of 5)";
    // the errors aren't mentioned.
    if (counts.runs == 0) return std::nullopt;
    if (counts.failed == 1)
        return summary(SummarySubItem::kError, "\"%@\" was unable to complete a run",
                       "Your script \"%@\" was unable to complete on one run (out of %@).  "
                       "Please check the log for details.",
                       {runs});
    if (counts.failed > 1)
        return summary(SummarySubItem::kError, "\"%@\" was unable to complete some runs",
                       "Your script \"%@\" was unable to complete on %@ runs (out of %@).  "
                       "Please check the log for details.",
                       {stringForNumber(counts.failed), runs});
    // One run has its own wording because "%@ times" would read wrongly with 1; the same split
    // comes back for warnings and success.
    if (counts.errors > 0 && counts.runs == 1)
        return summary(SummarySubItem::kError, "\"%@\" encountered errors",
                       "Your script \"%@\" ran one time, but encountered errors. Please check "
                       "the log for details.",
                       {});
    if (counts.errors > 0)
        return summary(SummarySubItem::kError, "\"%@\" encountered errors",
                       "Your script \"%@\" ran %@ times, but encountered errors. Please check "
                       "the log for details.",
                       {runs});
    if (counts.warnings > 0 && counts.runs == 1)
        return summary(SummarySubItem::kWarning, "\"%@\" generated some warnings",
                       "Your script \"%@\" ran one time, but generated warnings. Please check "
                       "the log for details.",
                       {});
    if (counts.warnings > 0)
        return summary(SummarySubItem::kWarning, "\"%@\" generated some warnings",
                       "Your script \"%@\" ran %@ times, but generated warnings. Please check "
                       "the log for details.",
                       {runs});
    if (counts.runs == 1)
        return summary(SummarySubItem::kSuccess, "\"%@\" is running OK",
                       "Your script \"%@\" ran one time. No errors or warnings were encountered.",
                       {});
    return summary(SummarySubItem::kSuccess, "\"%@\" is running OK",
                   "Your script \"%@\" ran %@ times. No errors or warnings were encountered.",
                   {runs});
}

} // namespace vorn::logs
