/*
 * Takes the larger of the layout's minimum height and its height at the current width, and resizes
 * only when the window is shorter.
 */
#include "widgets/WindowFit.h"

#include <QLayout>
#include <QWidget>

#include <algorithm>

namespace vorn::widgets {

void growToFitContents(QWidget& window) {
    QLayout* layout = window.layout();
    if (!layout) return;
    // Sizes are recomputed first, so that changes still pending count below.
    layout->activate();
    int needed = layout->totalMinimumSize().height();
    needed =
        std::max(needed, layout->hasHeightForWidth() ? layout->totalHeightForWidth(window.width())
                                                     : layout->totalSizeHint().height());
    if (window.height() < needed) window.resize(window.width(), needed);
}

} // namespace vorn::widgets
