// The texts of the log's rows: names, counts and tooltips.
#include "logs/tree/LogTreeItem.h"

#include "app/roots/NamedImages.h"
#include "app/roots/RootLabelLooks.h"
#include "core/codes/ActionTexts.h"
#include "core/model/Script.h"
#include "core/util/NameBytes.h"
#include "logs/preview/PreviewActionMenu.h"
#include "logs/reader/BatchRunLogReading.h"
#include "logs/reader/Event.h"
#include "logs/reader/LogItem.h"
#include "logs/reader/RunLogReading.h"

#include <QCoreApplication>
#include <QLocale>

namespace vorn::logs {

namespace {

constexpr int kPreviewingStatus = 4; // app::kPreviewing: the engine is scanning

// A free function with a fixed context, so that the helpers here and the members of LogTreeItem
// find their translations in one place.
QString tr(const char* text) {
    return QCoreApplication::translate("LogTreeItem", text);
}

QString loadingText(const RunLogReading& run) {
    return tr(" (Loading...%1 items)").arg(run.numEventsRead());
}

// Results other than these three give an empty string, so the caller can append the text without a
// test.
QString endText(int result) {
    switch (result) {
    case model::kRunResultCanceled:
        return tr(" (Canceled)");
    case model::kRunResultFailed:
        return tr(" (Failed)");
    case model::kRunResultCrashed:
        return tr(" (Crashed)");
    default:
        return {};
    }
}

// A run that was read to its end without a single event does not count: its numbers are treated as
// unknown and not as three zeros.
bool loadedSomething(const RunLogReading& run) {
    return run.loadComplete() && run.numEventsRead() != 0;
}

// The index is the severity: 0 success, 1 warning, 2 error. The icons in resultAttrString() and
// the parts of the tooltip rely on the same order.
std::array<quint32, 3> storedCounts(const RunLogReading& run) {
    return {run.numEventsWithSeverity(0), run.numEventsWithSeverity(1),
            run.numEventsWithSeverity(2)};
}

} // namespace

// Only for rows whose node is a run or a batch run. The cast is not checked, so another kind of
// row would dereference null; name() calls it for those two kinds alone.
QString LogTreeItem::startTimeText() const {
    const auto* run = dynamic_cast<const model::AbstractRunLog*>(node_);
    return QLocale().toString(run->startTime().toLocalTime(), QLocale::ShortFormat);
}

// Climbs to the nearest run row, so an item of a batch's member gets the labels of that member's
// own script. The result is empty when there is no run above, or when the index lies outside the
// labels.
QString LogTreeItem::runRootLabel(int index) const {
    const LogTreeItem* row = this;
    while (row && row->kind_ != Kind::Run)
        row = row->parent();
    RunLogReading* run = row ? row->runLog() : nullptr;
    if (!run) return {};
    return app::RootLabelLooks::shared().labels(run->parentScript(), true).value(index);
}

QString LogTreeItem::name() const {
    switch (kind_) {
    case Kind::BatchRun: {
        QString text = startTimeText();
        // An open preview takes precedence over the plain running text.
        if (batchRunLog()->result() == model::kRunResultInProgress)
            text += context_->inPreviewMode() ? tr(" (Waiting for user)") : tr(" (Running...)");
        return text;
    }
    case Kind::Run: {
        RunLogReading* run = runLog();
        // A run inside a batch is named after its script, since the batch row above it already
        // shows the start time. A script that is gone leaves the name empty.
        if (!isTopLevel()) {
            const model::Script* script = run->parentScript();
            QString text = script ? script->name() : QString();
            if (!run->loadComplete()) return text + loadingText(*run);
            // Only these two ends are told here; a crashed member keeps the bare script name.
            if (run->result() == model::kRunResultCanceled ||
                run->result() == model::kRunResultFailed)
                text += endText(run->result());
            return text;
        }
        QString text = startTimeText();
        // A top-level run is in progress, being read or ended, tested in that order, so the end
        // text appears only once the run is read whole.
        if (run->result() == model::kRunResultInProgress) {
            const model::Script* script = run->parentScript();
            if (context_->inPreviewMode()) text += tr(" (Waiting for user)");
            else if (script && context_->scriptStatus(script->uuid()) == kPreviewingStatus)
                text += tr(" (Scanning...)");
            else text += tr(" (Running...)");
        } else if (!run->loadComplete()) {
            text += loadingText(*run);
        } else {
            text += endText(run->result());
        }
        if (loading_) text += tr(" (Loading...)");
        return text;
    }
    case Kind::Item: {
        LogItem* item = logItem();
        QString text = item->displayName();
        // The code decides the suffix: above 10 it is taken as a menu tag that carries a root, 6
        // adds nothing, and other values are put into words by descriptionForAction().
        const int action = item->action();
        if (action > 10) {
            // The copy's root is named as the preview's menu named it when it was chosen.
            const int root = previewMenuTag::rootOf(action);
            // Roots count from zero and the fallback text from one, so root 2 without a label
            // reads "Copy from Location 3".
            const QString label = runRootLabel(root);
            text += QStringLiteral(" (") +
                    (label.isEmpty() ? tr("Copy from Location %1").arg(root + 1)
                                     : copyFromTitle(label)) +
                    u')';
        }
        else if (action != 6) text += QStringLiteral(" (") + descriptionForAction(std::uint32_t(action)) + u')';
        if (loading_) text += tr(" (Loading...)");
        // One event above severity 0 brings in the summaries of all the item's events, each on its
        // own line, so the height of the row depends on this text.
        if (worstEventSeverity() != 0)
            for (Event* e : item->events())
                text += u'\n' + e->summaryString();
        return text;
    }
    case Kind::Event:
        return event()->summaryString();
    case Kind::Preview: {
        QString text = isTopLevel() ? tr("Preview") : nameTextForDisplay(preview_.displayName());
        if (loading_) text += tr(" (Loading...)");
        // An error's cause on a line below its name; the inspector gives the whole reason.
        if (preview_.hasCause()) text += u'\n' + preview_.cause();
        return text;
    }
    case Kind::HiddenItems:
        return hiddenItemsCount_ == 1 ? tr("(1 item hidden by your filter)")
                                      : tr("(%1 items hidden by your filter)").arg(hiddenItemsCount_);
    }
    return {};
}

// The counts stored with the run come first, as they need no reading; next those of the events
// read. No value means unknown, which the result cell shows as dashes and not as zeros.
std::optional<std::array<quint32, 3>> LogTreeItem::runCounts(RunLogReading* run) const {
    if (run->numEventsAreValid()) return storedCounts(*run);
    if (loadedSomething(*run)) return run->severityCounts();
    return std::nullopt;
}

app::AttributedText LogTreeItem::resultAttrString() const {
    std::optional<std::array<quint32, 3>> counts;
    if (RunLogReading* run = runLog()) {
        if (run->result() == model::kRunResultInProgress) return {};
        counts = runCounts(run);
    } else if (BatchRunLogReading* batch = batchRunLog()) {
        if (batch->result() == model::kRunResultInProgress) return {};
        // The sum starts at zero: members with {3, 0, 1} and {2, 1, 0} give {5, 1, 1}.
        counts = std::array<quint32, 3>{};
        for (model::RunLog* member : batch->scriptRuns()) {
            auto* run = dynamic_cast<RunLogReading*>(member);
            // A single member still in progress blanks the whole cell, even after an earlier one
            // made the sum unknown.
            if (!run || run->result() == model::kRunResultInProgress) return {};
            const auto own = runCounts(run);
            if (!own) {
                // One member without counts makes the total unknown for good, because nothing is
                // added once the sum is reset. The loop still goes on, to find a later member that
                // is in progress.
                counts.reset();
                continue;
            }
            if (counts)
                for (std::size_t i = 0; i < 3; ++i)
                    (*counts)[i] += (*own)[i];
        }
    } else {
        return {};
    }
    static const QString kNames[3] = {QStringLiteral("Success16"), QStringLiteral("Warning16"),
                                      QStringLiteral("Error16")};
    app::AttributedText text;
    for (std::size_t i = 0; i < 3; ++i) {
        const QIcon icon = app::namedIcon(kNames[i]);
        const int size = app::namedImageSize(kNames[i]);
        if (!counts) {
            text.appendImage(icon.pixmap(size, size));
            text.appendText(QStringLiteral(" - "));
            continue;
        }
        const quint32 count = (*counts)[i];
        // A zero is drawn with the greyed icon: {5, 0, 1} dims only the warning sign.
        text.appendImage(icon.pixmap(size, size, count == 0 ? QIcon::Disabled : QIcon::Normal));
        text.appendText(i < 2 ? QStringLiteral(" %1 ").arg(count) : QStringLiteral(" %1").arg(count));
    }
    return text;
}

// Rows that are not runs, batch runs among them, and runs in progress have no tooltip.
std::optional<QString> LogTreeItem::tooltip() const {
    RunLogReading* run = runLog();
    if (!run || run->result() == model::kRunResultInProgress) return std::nullopt;
    std::array<quint32, 3> counts{};
    // For a crashed run the stored counts are not used: its events are counted when they have been
    // read, else the text says that nothing was recorded.
    if (run->result() == model::kRunResultCrashed) {
        if (!loadedSomething(*run)) return tr("No success/warning/error statistics recorded");
        counts = run->severityCounts();
    } else {
        counts = storedCounts(*run);
    }
    // The singular texts hold no placeholder, so arg() is called on the plural alone. Counts {1,
    // 0, 2} read "1 success, 0 warnings, and 2 errors".
    const auto part = [](quint32 count, const char* one, const char* many) {
        return count == 1 ? tr(one) : tr(many).arg(count);
    };
    return tr("%1, %2, and %3")
        .arg(part(counts[0], "1 success", "%1 successes"),
             part(counts[1], "1 warning", "%1 warnings"), part(counts[2], "1 error", "%1 errors"));
}

} // namespace vorn::logs
