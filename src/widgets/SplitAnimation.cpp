/*
 * Keeps the single animation record and the clock that drives it. setUp() retires an earlier
 * clock, starts a new one and ties its changes to the pane's kqStepAnimation(); release() stops
 * the clock and frees the record. Both work on the shared `current`, so a pointer to the record
 * must not be used after release().
 */
#include "widgets/SplitAnimation.h"

#include "widgets/KQSplitSubview.h"

#include <QSignalBlocker>
#include <QVariantAnimation>

#include <cmath>

namespace vorn::widgets {

SplitAnimation* SplitAnimation::current = nullptr;

// Needs the clock that setUp() makes; 250 milliseconds read as 0.25.
double SplitAnimation::now() const { return clock->currentTime() / 1000.0; }

SplitAnimation* SplitAnimation::setUp(KQSplitSubview* pane, double seconds) {
    if (!current) current = new SplitAnimation;
    // The old clock is disconnected first, so it can't step its pane again while it waits to be
    // deleted.
    if (current->clock) {
        current->clock->disconnect();
        current->clock->stop();
        current->clock->deleteLater();
    }
    auto* clock = new QVariantAnimation;
    clock->setStartValue(0.0);
    clock->setEndValue(1.0);
    clock->setDuration(static_cast<int>(std::lround(seconds * 1000.0)));
    {
        // Starting sets the clock to 0; the caller runs that first step itself.
        const QSignalBlocker quiet(clock);
        clock->start();
    }
    // With the pane as context, the connection ends when the pane is destroyed.
    QObject::connect(clock, &QVariantAnimation::valueChanged, pane,
                     [pane] { pane->kqStepAnimation(); });
    *current = SplitAnimation{};
    current->animatedPane = pane;
    current->clock = clock;
    current->duration = seconds;
    // now() reads the record's clock, so the clock has to be stored first.
    current->endTime = current->now() + seconds;
    return current;
}

void SplitAnimation::release() {
    if (!current) return;
    if (QVariantAnimation* clock = current->clock) {
        clock->disconnect();
        clock->stop();
        // A step may be running inside the clock's own signal.
        clock->deleteLater();
    }
    delete current;
    current = nullptr;
}

} // namespace vorn::widgets
