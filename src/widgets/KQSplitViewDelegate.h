#pragma once

#include <QFlags>
#include <QRect>

class QImage;
class QMouseEvent;

namespace vorn::widgets {

class KQSplitSubview;
class KQSplitView;

// What a split view and its panes ask of the application. Every method has a harmless default;
// a split view sends a message only when answeredMessages() names it, so a delegate answers
// exactly the ones it lists and the rest of the behaviour stays as it would be without it.
class KQSplitViewDelegate {
public:
    enum class Message : unsigned {
        WillAdjustSubviews = 1u << 0,
        DidAdjustSubviews = 1u << 1,
        WasResized = 1u << 2,
        WillDrawDivider = 1u << 3,
        CursorRect = 1u << 4,
        ShouldHandleEvent = 1u << 5,
        CollapseLeadingOrTrailing = 1u << 6,
        ShouldResizeWindow = 1u << 7,
        CanCollapse = 1u << 8,
        WillDrawSubview = 1u << 9,
        DividerForPoint = 1u << 10,
        WillAnimateSubview = 1u << 11,
        DidCollapse = 1u << 12,
        DidExpand = 1u << 13,
        ChangedFrameOfSubview = 1u << 14,
    };
    Q_DECLARE_FLAGS(Messages, Message)

    virtual ~KQSplitViewDelegate();

    virtual Messages answeredMessages() const { return {}; }

    // A layout starts (the bounds are read again afterwards) or has ended.
    virtual void willAdjustSubviews(KQSplitView*) {}
    virtual void didAdjustSubviews(KQSplitView*) {}
    // The whole-pixel extent of the split view along its axis changed, before the layout.
    virtual void splitViewWasResized(KQSplitView*, float /*from*/, float /*to*/) {}
    // Where a divider's image goes; the proposal is the image centred in the divider.
    virtual QRect willDrawDivider(KQSplitView*, const QRect& /*dividerRect*/,
                                  KQSplitSubview* /*leading*/, KQSplitSubview* /*trailing*/,
                                  const QRect& proposed) {
        return proposed;
    }
    // The rectangle over which a divider shows its cursor.
    virtual QRect cursorRect(KQSplitView*, const QRect& rect, int /*divider*/) { return rect; }
    // Whether a click on a divider is handled by the split view.
    virtual bool shouldHandleEvent(KQSplitView*, QMouseEvent*, int /*divider*/,
                                   KQSplitSubview* /*leading*/, KQSplitSubview* /*trailing*/) {
        return true;
    }
    // Which of two collapsible neighbours a double click collapses; anything else collapses none.
    virtual KQSplitSubview* collapseLeadingOrTrailing(KQSplitView*, KQSplitSubview* leading,
                                                      KQSplitSubview* /*trailing*/) {
        return leading;
    }
    // Whether a drag of the divider resizes the window instead of the trailing pane.
    virtual bool shouldResizeWindow(KQSplitView*, int /*divider*/, KQSplitSubview* /*leading*/,
                                    KQSplitSubview* /*trailing*/, bool /*willGrow*/) {
        return false;
    }
    // Replaces the pane's own collapse flag.
    virtual bool canCollapse(KQSplitView*, KQSplitSubview*) { return false; }
    // After a pane filled its background.
    virtual void willDrawSubview(KQSplitView*, KQSplitSubview*, const QRect&) {}
    // The divider that a click at the point (split view coordinates) inside the pane drags; only
    // the index of a divider between the visible panes is taken, anything else is no divider.
    virtual int dividerForPoint(KQSplitView*, const QPoint&, KQSplitSubview*) { return -1; }
    // The length in seconds of the pane's collapse or expand animation.
    virtual double willAnimateSubview(KQSplitView*, KQSplitSubview*, float dimension) {
        return dimension / 750.0;
    }
    virtual void didCollapse(KQSplitView*, KQSplitSubview*) {}
    virtual void didExpand(KQSplitView*, KQSplitSubview*) {}
    virtual void changedFrameOfSubview(KQSplitView*, KQSplitSubview*, const QRect& /*from*/,
                                       const QRect& /*to*/) {}
};

Q_DECLARE_OPERATORS_FOR_FLAGS(KQSplitViewDelegate::Messages)

} // namespace vorn::widgets
