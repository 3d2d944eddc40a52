#include "logs/summary/RunSummaries.h"

#include "core/codes/Formatting.h"
#include "core/model/RunLog.h"
#include "core/model/Script.h"
#include "core/util/LocalizedString.h"
#include "logs/reader/RunValidation.h"
#include "logs/summary/SummarySubItem.h"

namespace vorn::logs {

RunCounts countRunsSince(const model::Script& script, const QDateTime& since) {
    RunCounts counts;
    for (model::AbstractRunLog* run : script.runLogs()) {
        const QDateTime ended = run->endTime().isValid() ? run->endTime() : run->startTime();
        if (!ended.isValid() || ended < since) continue;
        if (auto* single = dynamic_cast<model::RunLog*>(run); single && single->parentBatchRun())
            continue;
        validateRun(*run);
        if (run->result() == model::kRunResultInProgress) continue;
        ++counts.runs;
        counts.warnings += run->numEventsWithSeverity(1);
        counts.errors += run->numEventsWithSeverity(2);
        if (run->result() == model::kRunResultFailed || run->result() == model::kRunResultCrashed)
            ++counts.failed;
    }
    return counts;
}

std::optional<RunSummary> runSummary(const QString& scriptName, const RunCounts& counts) {
    const QString name = scriptName.toHtmlEscaped();
    const QString runs = stringForNumber(counts.runs);
    const auto summary = [&](int severity, const char* title, const char* text,
                             QStringList arguments) {
        arguments.prepend(name);
        return RunSummary{severity, localizedObjectFormat(title, {scriptName}),
                          localizedObjectFormat(text, arguments)};
    };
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
