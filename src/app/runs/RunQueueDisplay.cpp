/*
 * Puts an engine's state into words on two labels and into a progress bar. The only state kept
 * here is the three guarded pointers, so whatever a call leaves untouched still shows what an
 * earlier call set. A reading is shown in two passes: first the current action, item and byte
 * counts, then, if the run has reached an end state, texts and bar settings that replace them. Bar
 * changes go through three small setters that do nothing without an indicator.
 */
#include "app/runs/RunQueueDisplay.h"

#include "app/runs/RunQueueEngineReading.h"
#include "core/model/RunStatus.h"
#include "core/util/LocalizedString.h"
#include "widgets/WMDockProgressIndicator.h"

#include <QLabel>
#include <QProgressBar>

namespace vorn::app {

void RunQueueDisplay::setStatusLine(QLabel* line) {
    statusLine_ = line;
}

void RunQueueDisplay::setItemLine(QLabel* line) {
    itemLine_ = line;
}

void RunQueueDisplay::setProgressIndicator(widgets::WMDockProgressIndicator* indicator) {
    progress_ = indicator;
    setBarHidden(true);
}

QString RunQueueDisplay::currentActionText(int code) {
    switch (code) {
    case model::kCurrentActionIdle:
        return localizedString("Idle");
    case model::kCurrentActionCopying:
        return localizedString("Copying");
    case model::kCurrentActionDeleting:
        return localizedString("Deleting");
    case model::kCurrentActionArchiving:
        return localizedString("Archiving");
    case model::kCurrentActionScanning:
        return localizedString("Scanning");
    case model::kCurrentActionCanceling:
        return localizedString("Canceling");
    case model::kCurrentActionRunning:
        return localizedString("Running");
    case model::kCurrentActionPreparingRun:
        return localizedString("Preparing run");
    case model::kCurrentActionFinishingRun:
        return localizedString("Finishing run");
    default:
        // An unlisted code gives a null string, which blanks the status line when shown.
        return QString();
    }
}

void RunQueueDisplay::showStatus(const QString& text) {
    // The QPointer turns null when its label is destroyed, so a late call is harmless.
    if (statusLine_) statusLine_->setText(text);
}

void RunQueueDisplay::showItem(const QString& text) {
    if (itemLine_) itemLine_->setText(text);
}

void RunQueueDisplay::showIdle() {
    showStatus(currentActionText(model::kCurrentActionIdle));
    showItem(QString());
    // Hidden first, so that the launcher never hears an empty bar shown.
    setBarHidden(true);
    setBarDeterminate(true);
    setBarValue(0.0);
}

void RunQueueDisplay::showCanceling() {
    showStatus(currentActionText(model::kCurrentActionCanceling));
    showItem(localizedString("Please wait for the current action to finish"));
    // Visibility is left alone: a bar that was hidden stays hidden while the cancel is pending.
    setBarDeterminate(false);
}

void RunQueueDisplay::showReading(const EngineReading& reading) {
    showStatus(currentActionText(reading.currentItemAction));
    // A reading without a path keeps the last item on display instead of blanking the line.
    if (!reading.currentItemPath.isEmpty()) showItem(reading.currentItemPath);
    // With no total there is no fraction to show, and dividing progress by it would be
    // meaningless.
    if (reading.bytesTotal == 0) {
        setBarHidden(true);
        setBarDeterminate(false);
    } else {
        // The range follows each reading's total, so 500 of 2000 bytes stands at a quarter. Range
        // and value are set before the bar is unhidden, so it doesn't appear with old progress.
        if (progress_) {
            progress_->setMinValue(0.0);
            progress_->setMaxValue(double(reading.bytesTotal));
        }
        setBarValue(double(reading.bytesComplete));
        setBarDeterminate(true);
        if (reading.runStatus == model::kRunStatusScanning ||
            reading.runStatus == model::kRunStatusRunning)
            setBarHidden(false);
    }

    switch (reading.runStatus) {
    case model::kRunStatusPreviewReady:
        showStatus(localizedString("Preview complete"));
        showItem(QString());
        break;
    case model::kRunStatusCanceled:
        showStatus(localizedString("Run canceled"));
        showItem(QString());
        break;
    case model::kRunStatusFailed:
        // Unlike a cancel, a failure or completion keeps the item line, so the last path shown
        // remains.
        showStatus(localizedString("Run failed"));
        break;
    case model::kRunStatusCompleted:
        showStatus(localizedString("Run complete"));
        break;
    default:
        // Still under way: the bar keeps what the first pass gave it.
        return;
    }
    setBarHidden(true);
    setBarValue(0.0);
    setBarDeterminate(true);
}

void RunQueueDisplay::showFailed() {
    showStatus(localizedString("Run failed"));
    setBarDeterminate(true);
    setBarValue(0.0);
}

// The indicator hides the bar on the icon and the launcher; the window's own bar is hidden here,
// keeping its place so the lines beside it don't move.
void RunQueueDisplay::setBarHidden(bool hidden) {
    if (!progress_) return;
    progress_->setHidden(hidden);
    if (QProgressBar* bar = progress_->progressBar()) bar->setVisible(!hidden);
}

void RunQueueDisplay::setBarDeterminate(bool determinate) {
    if (progress_) progress_->setIndeterminate(!determinate);
}

void RunQueueDisplay::setBarValue(double value) {
    if (progress_) progress_->setDoubleValue(value);
}

} // namespace vorn::app
