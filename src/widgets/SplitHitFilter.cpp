/*
 * Watches the application's mouse events and diverts those of a divider drag to a pane. With no
 * drag under way, a left press is offered to the panes around the pressed widget, and a claim sets
 * tracking_. From then on mouse events are swallowed, with moves passed to that pane, until the
 * left button's release ends the drag.
 */
#include "widgets/SplitHitFilter.h"

#include "widgets/KQSplitView.h"

#include <QApplication>
#include <QMouseEvent>

namespace vorn::widgets {

void SplitHitFilter::install() {
    static QPointer<SplitHitFilter> filter;
    // The application owns the filter, and the QPointer turns null when it goes, so a later
    // application gets a new one.
    if (filter || !qApp) return;
    filter = new SplitHitFilter(qApp);
    qApp->installEventFilter(filter);
}

bool SplitHitFilter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
        type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    // If the pane is destroyed in mid-drag, the QPointer turns null and mouse events flow normally
    // again.
    if (tracking_) {
        // The drag owns the mouse until the left button comes up.
        if (type == QEvent::MouseMove) {
            tracking_->kqContinueDividerDrag(mouse->globalPosition());
        } else if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
            KQSplitSubview* pane = tracking_;
            // Cleared before the call, so mouse events that arrive while the pane ends its drag no
            // longer count as part of it.
            tracking_.clear();
            pane->kqEndDividerDrag();
        }
        return true;
    }
    if (type != QEvent::MouseButtonPress || mouse->button() != Qt::LeftButton) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // An application filter also sees events sent to objects that aren't widgets, such as native
    // windows.
    if (!widget || !widget->isWidgetType()) return false;
    // Qt hands an ignored press on to each parent in turn; the panes were asked the first time.
    const quint64 stamp = mouse->timestamp();
    // A stamp of 0 can't tell one press from another, so such presses are asked about each time.
    if (stamp == lastPress_ && stamp != 0) return false;
    lastPress_ = stamp;

    QList<KQSplitSubview*> chain; // outermost first
    // The walk ends at the widget's own window: panes around a dialog's parent are not asked.
    for (QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (auto* pane = qobject_cast<KQSplitSubview*>(w)) chain.prepend(pane);
    for (KQSplitSubview* pane : chain) {
        KQSplitView* splitView = pane->splitView();
        if (!splitView) continue;
        const QPoint point = widget->mapTo(splitView, mouse->position().toPoint());
        if (pane->hitTest(point) == pane && pane->claimedDivider() != KQSplitSubview::kNoDivider) {
            tracking_ = pane;
            pane->kqBeginDividerDrag(mouse->globalPosition());
            return true;
        }
    }
    return false;
}

} // namespace vorn::widgets
