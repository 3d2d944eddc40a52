/*
 * Gives a RunQueueDisplay two engine readings in a row and checks what its two labels, progress
 * bar and indicator then show. The first reading is the same for all cases, a copy half done, so
 * an expected value that matches it shows what the second reading left alone. Each case gets
 * widgets and a display of its own, so nothing carries over from one case to the next.
 */
#include "app/runs/RunQueueDisplay.h"
#include "app/runs/RunQueueEngineReading.h"
#include "core/model/RunStatus.h"
#include "widgets/WMDockProgressIndicator.h"

#include <QLabel>
#include <QProgressBar>

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::model;
using app::EngineReading;

namespace {

// The total comes before the bytes done: 100, 75 stands for three quarters. Fields not set here
// keep the defaults of EngineReading.
EngineReading reading(int status, int action, const char* path, quint64 total, quint64 done) {
    EngineReading read;
    read.runStatus = status;
    read.shown = true;
    read.currentItemAction = action;
    read.currentItemPath = QString::fromUtf8(path);
    read.bytesTotal = total;
    read.bytesComplete = done;
    return read;
}

} // namespace

// What the lines and the bar show of an engine's reading, after one that showed a run half done.
TEST(RunQueueDisplay, AReadingShowsTheEnginesActionItemAndBytesAndItsEndInWords) {
    struct Case {
        const char* what;
        EngineReading read;
        const char* statusLine;
        const char* itemLine;
        // Expected of the bar and of the indicator alike.
        bool barHidden;
        bool indeterminate;
        double fraction;
    };
    // Where the second reading names no item, "a/b" is left from the first; only the preview ready
    // and canceled cases expect the line emptied. With a total of 0 there is nothing to divide by,
    // and the fraction stays at the first reading's 50 of 100, 0.5.
    const Case cases[] = {
        {"copying", reading(kRunStatusRunning, kCurrentActionCopying, "b/c", 100, 75), "Copying",
         "b/c", false, false, 0.75},
        {"no item named: the line keeps the last", reading(kRunStatusRunning, 1, "", 100, 60),
         "Copying", "a/b", false, false, 0.6},
        {"no bytes total", reading(kRunStatusScanning, kCurrentActionScanning, "d", 0, 0),
         "Scanning", "d", true, true, 0.5},
        // Finishing neither shows nor hides the bar.
        {"finishing", reading(kRunStatusFinishing, kCurrentActionFinishingRun, "", 100, 100),
         "Finishing run", "a/b", false, false, 1.0},
        {"preview ready", reading(kRunStatusPreviewReady, 0, "", 100, 100), "Preview complete", "",
         true, false, 0.0},
        {"canceled", reading(kRunStatusCanceled, kCurrentActionCanceling, "", 0, 0), "Run canceled",
         "", true, false, 0.0},
        {"failed", reading(kRunStatusFailed, kCurrentActionFinishingRun, "", 100, 20), "Run failed",
         "a/b", true, false, 0.0},
        {"completed", reading(kRunStatusCompleted, kCurrentActionFinishingRun, "", 100, 100),
         "Run complete", "a/b", true, false, 0.0},
        {"an action without a text", reading(kRunStatusRunning, 6, "", 100, 50), "", "a/b", false,
         false, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the indicator and the display, which are handed pointers to them, and so
        // destroyed after both.
        QLabel statusLine, itemLine;
        QProgressBar bar;
        widgets::WMDockProgressIndicator indicator;
        indicator.setProgressBar(&bar);
        app::RunQueueDisplay display;
        display.setStatusLine(&statusLine);
        display.setItemLine(&itemLine);
        display.setProgressIndicator(&indicator);
        display.showReading(reading(kRunStatusRunning, kCurrentActionCopying, "a/b", 100, 50));
        // A widget that was never shown counts as hidden too, so without this check the cases that
        // expect a hidden bar would prove nothing.
        ASSERT_FALSE(bar.isHidden());

        display.showReading(c.read);
        EXPECT_EQ(statusLine.text(), QString::fromUtf8(c.statusLine));
        EXPECT_EQ(itemLine.text(), QString::fromUtf8(c.itemLine));
        EXPECT_EQ(bar.isHidden(), c.barHidden);
        EXPECT_EQ(indicator.isHidden(), c.barHidden);
        EXPECT_EQ(indicator.isIndeterminate(), c.indeterminate);
        EXPECT_DOUBLE_EQ(indicator.fraction(), c.fraction);
    }
}
