/*
 * Builds, sizes and measures panes for the split view tests; an extent is a height in a horizontal
 * view and a width in a vertical one.
 */
#include "SplitViewFixtures.h"

#include <QPainter>

namespace vorn::widgets::test {

KQSplitSubview* addPane(KQSplitView& view, int extent, float minimum, bool collapsible) {
    auto* pane = new KQSplitSubview;
    pane->resize(view.isHorizontal() ? QSize(view.width(), extent) : QSize(extent, view.height()));
    view.addSubview(pane);
    // Passing 0 as the maximum leaves the pane without one.
    pane->setMinDimension(minimum, 0);
    pane->setCanCollapse(collapsible);
    return pane;
}

void setExtents(KQSplitView& view, const QList<int>& wanted) {
    const QList<KQSplitSubview*> panes = view.panes();
    // The shorter list ends the loop, so panes without a wanted extent go into the layout as they
    // are.
    for (int i = 0; i < panes.size() && i < wanted.size(); ++i)
        panes[i]->resize(view.isHorizontal() ? QSize(view.width(), wanted[i])
                                             : QSize(wanted[i], view.height()));
    view.adjustSubviews();
}

QList<int> extents(const KQSplitView& view) {
    QList<int> found;
    for (KQSplitSubview* pane : view.panes())
        found << (view.isHorizontal() ? pane->height() : pane->width());
    return found;
}

} // namespace vorn::widgets::test
