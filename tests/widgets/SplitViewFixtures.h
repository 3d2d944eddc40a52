#pragma once

#include "widgets/DividerGrip.h"
#include "widgets/KQSplitView.h"

#include <QImage>
#include <QPalette>
#include <QString>
#include <QStringList>

namespace vorn::widgets::test {

// A pane of that extent along the split view's axis (the split view's full size across).
KQSplitSubview* addPane(KQSplitView& view, int extent, float minimum = 1,
                        bool collapsible = false);

// Sets the panes' extents along the axis, in order, and lays out: with extents that fill the
// split view exactly the layout keeps them.
void setExtents(KQSplitView& view, const QList<int>& extents);
QList<int> extents(const KQSplitView& view);

// A delegate that answers the messages it is told to and writes down what it heard.
class RecordingDelegate : public KQSplitViewDelegate {
public:
    Messages answered;
    int divider = -1;          // the answer to dividerForPoint
    double animationSeconds = 0.4;
    bool resizeWindow = false; // the answer to shouldResizeWindow
    bool collapsible = true;   // the answer to canCollapse
    QStringList heard;

    Messages answeredMessages() const override { return answered; }
    int dividerForPoint(KQSplitView*, const QPoint&, KQSplitSubview*) override { return divider; }
    double willAnimateSubview(KQSplitView*, KQSplitSubview*, float) override {
        return animationSeconds;
    }
    bool shouldResizeWindow(KQSplitView*, int, KQSplitSubview*, KQSplitSubview*, bool) override {
        return resizeWindow;
    }
    bool canCollapse(KQSplitView*, KQSplitSubview*) override { return collapsible; }
    void willAdjustSubviews(KQSplitView*) override { heard << QStringLiteral("will adjust"); }
    void didAdjustSubviews(KQSplitView*) override { heard << QStringLiteral("did adjust"); }
    void didCollapse(KQSplitView*, KQSplitSubview* pane) override {
        heard << QStringLiteral("collapsed %1").arg(pane->position());
    }
    void didExpand(KQSplitView*, KQSplitSubview* pane) override {
        heard << QStringLiteral("expanded %1").arg(pane->position());
    }
    void splitViewWasResized(KQSplitView*, float from, float to) override {
        heard << QStringLiteral("resized %1 to %2").arg(from).arg(to);
    }
};

} // namespace vorn::widgets::test
