#pragma once

class QVariantAnimation;

namespace vorn::widgets {

class KQSplitSubview;

// The one collapse or expand animation of the process. Its clock is a QVariantAnimation: each
// change of the clock's current time is one step, and times are seconds since the set-up.
struct SplitAnimation {
    KQSplitSubview* animatedPane = nullptr;
    float fullDimension = 0.0f;
    int stepCount = 0;
    double stepTime = 0.0; // seconds spent inside steps
    double endTime = 0.0;
    double duration = 0.0;
    bool isCollapsing = false;
    bool resizesContent = true;
    QVariantAnimation* clock = nullptr;

    double now() const;

    // The running animation, null when no pane animates.
    static SplitAnimation* current;
    // Makes the record when there is none, with a fresh clock of that length in seconds that
    // steps the pane.
    static SplitAnimation* setUp(KQSplitSubview* pane, double seconds);
    // Frees the record and its clock.
    static void release();
};

} // namespace vorn::widgets
