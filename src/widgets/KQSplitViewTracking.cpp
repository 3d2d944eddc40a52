/*
 * Turns mouse input on the dividers into changes of pane dimensions. A press records the divider
 * and any dividers of coupled neighbours that cross it there; each move goes through
 * kqTrackMouseEvent(), which picks the panes to shrink and grow and calls one of the four kqTryTo
 * methods. A double click calls these directly to collapse or reopen a pane. They change
 * dimensions, or the size of the window or scrolled document, and leave the layout to the mouse
 * handlers, which start it when mustAdjust_ is set. A positive delta moves a divider towards the
 * trailing pane.
 */
#include "widgets/KQSplitView.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

namespace vorn::widgets {

namespace {

// Stands for "no limit" where there is nothing to take the room from.
constexpr float kUnlimitedRoom = 1000000.0f;
// A neighbour is collapsed to make room past 55 % of its dimension.
constexpr float kCollapseFraction = 0.55f;

} // namespace

// A horizontal split view has horizontal dividers and stacks its panes from top to bottom, so its
// axis is y.
float KQSplitView::axisOf(const QPointF& point) const {
    return static_cast<float>(isHorizontal() ? point.y() : point.x());
}

// Goes up one level at most; the parent's own parent is not asked.
KQSplitView* KQSplitView::layoutRoot() {
    KQSplitView* parent = parentSplitView();
    return parent ? parent : this;
}

int KQSplitView::dividerAt(const QPoint& point) const {
    for (int i = 0; i < dividerCount(); ++i)
        if (dividers_[static_cast<size_t>(i)].contains(point)) return i;
    return -1;
}

// Unlike dividerAt(), this also hits beyond the ends of a divider, where the parent's divider
// runs. With thickness 9, a nested horizontal divider at (0, 50) of 200 x 9 covers x -9 through
// 208, so a press at (204, 53) on the parent's divider counts.
int KQSplitView::kqDividerHitBy(const QPointF& point, const QWidget* from, float thickness) const {
    const QPoint local = from && from != this
                             ? mapFromGlobal(from->mapToGlobal(point.toPoint()))
                             : point.toPoint();
    const int widen = static_cast<int>(thickness);
    for (int i = 0; i < dividerCount(); ++i) {
        const QRect r = dividers_[static_cast<size_t>(i)];
        const QRect wide =
            isHorizontal() ? r.adjusted(-widen, 0, widen, 0) : r.adjusted(0, -widen, 0, widen);
        if (wide.contains(local)) return i;
    }
    return kNoDivider;
}

void KQSplitView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || dividers_.empty() || kqSubviews().size() < 2) {
        // An ignored press goes on to the parent widget.
        event->ignore();
        return;
    }
    // Without a divider image nothing can be dragged, and the press is handled as on any pane.
    if (actDivider_ != kNoDivider || divider().isNull()) {
        KQSplitSubview::mousePressEvent(event);
        return;
    }
    const QPointF point = event->position();
    const QList<KQSplitSubview*> visible = kqSubviews();
    const int index = dividerAt(point.toPoint());
    if (index < 0 || index + 1 >= visible.size()) {
        event->ignore();
        return;
    }
    // A press the delegate declines starts no drag, but stays accepted and so is not passed to the
    // parent widget.
    if (KQSplitViewDelegate* d = ownDelegateFor(KQSplitViewDelegate::Message::ShouldHandleEvent))
        if (!d->shouldHandleEvent(this, event, index, visible[index], visible[index + 1])) return;

    dragDivider_ = index;
    dragStart_ = point;
    // How far into the divider it was grabbed: a press at 204 on a divider at 200 gives 4. After a
    // layout that puts the divider at 230, mouseMoveEvent() moves the grab point to 234, so a
    // pointer already at 254 still has a delta of 20.
    grabOffset_ = axisOf(point) - kqDividerOrigin(index);
    crossings_.clear();
    // Where the divider crosses a coupled neighbour's, both move.
    const float thickness = dividerThickness();
    for (KQSplitSubview* side : {visible[index], visible[index + 1]}) {
        KQSplitView* nested = side->coupledSplitView();
        if (!nested) continue;
        const int crossing = nested->kqDividerHitBy(point, this, thickness);
        if (crossing == kNoDivider) continue;
        // Each crossing keeps its start and offset in the nested view's own coordinates, since its
        // divider is tracked there.
        const QPointF start = nested->mapFromGlobal(mapToGlobal(point));
        crossings_.append(
            {nested, crossing, nested->axisOf(start) - nested->kqDividerOrigin(crossing), start});
    }
    // Qt stacks override cursors, so this one must be matched by exactly one
    // restoreOverrideCursor(), in mouseReleaseEvent().
    QGuiApplication::setOverrideCursor(dividerCursor(DragCursor));
    kqSetDragging(true);
    event->accept();
}

void KQSplitView::mouseMoveEvent(QMouseEvent* event) {
    if (dragDivider_ < 0) {
        KQSplitSubview::mouseMoveEvent(event);
        return;
    }
    const QPointF location = event->position();
    kqTrackMouseEvent(location, dragStart_, QPointF(), dragDivider_);
    // Without a pending layout the grab points stay where they are, so the delta goes on growing
    // over several moves. That is how a drag against a pane at its limit can reach the collapse
    // threshold.
    bool pending = mustAdjust_;
    for (Crossing& c : crossings_) {
        c.view->kqTrackMouseEvent(c.view->mapFromGlobal(mapToGlobal(location)), c.start, QPointF(),
                                  c.divider);
        pending = pending || c.view->mustAdjust_;
    }
    if (pending) {
        KQSplitView* root = layoutRoot();
        root->kqSetMustClearFractions();
        root->adjustSubviews();
        // The root's layout may have reached the nested views already; only those still marked get
        // one of their own.
        for (Crossing& c : crossings_)
            if (c.view->mustAdjust_) c.view->adjustSubviews();
        // Painted at once instead of with update(), so that the dividers keep up with the pointer.
        repaint();
        // The grab points follow the dividers, so each delta is measured from where they now are.
        const float origin = kqDividerOrigin(dragDivider_) + grabOffset_;
        (isHorizontal() ? dragStart_.ry() : dragStart_.rx()) = origin;
        for (Crossing& c : crossings_) {
            // A nested view that is collapsed now keeps its former grab point.
            if (c.view->isCollapsed()) continue;
            const float nestedOrigin = c.view->kqDividerOrigin(c.divider) + c.offset;
            (c.view->isHorizontal() ? c.start.ry() : c.start.rx()) = nestedOrigin;
        }
    }
    event->accept();
}

void KQSplitView::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing another button does not end the drag.
    if (dragDivider_ < 0 || event->button() != Qt::LeftButton) {
        KQSplitSubview::mouseReleaseEvent(event);
        return;
    }
    dragDivider_ = -1;
    crossings_.clear();
    kqSetDragging(false); // which saves the state
    QGuiApplication::restoreOverrideCursor();
    event->accept();
}

// Qt sends this in place of the second press, so no drag is under way here, and the release that
// follows goes to the base class.
void KQSplitView::mouseDoubleClickEvent(QMouseEvent* event) {
    const QList<KQSplitSubview*> visible = kqSubviews();
    if (event->button() != Qt::LeftButton || dividers_.empty() || visible.size() < 2 ||
        divider().isNull() || actDivider_ != kNoDivider) {
        event->ignore();
        return;
    }
    const int index = dividerAt(event->position().toPoint());
    if (index < 0 || index + 1 >= visible.size()) {
        event->ignore();
        return;
    }
    KQSplitSubview* leading = visible[index];
    KQSplitSubview* trailing = visible[index + 1];
    if (KQSplitViewDelegate* d = ownDelegateFor(KQSplitViewDelegate::Message::ShouldHandleEvent))
        if (!d->shouldHandleEvent(this, event, index, leading, trailing)) return;
    event->accept();

    // A collapsed neighbour is reopened by its own dimension, with a negative delta for the
    // trailing one because the divider moves back. If both are collapsed, nothing happens.
    if (trailing->isCollapsed()) {
        if (!leading->isCollapsed())
            kqTryToExpandTrailing(trailing, leading, -trailing->dimension());
    } else if (leading->isCollapsed()) {
        kqTryToExpandLeading(leading, index, trailing, leading->dimension());
    } else {
        KQSplitSubview* first = leading->canCollapse() ? leading : nullptr;
        KQSplitSubview* second = trailing->canCollapse() ? trailing : nullptr;
        // With both collapsible and no delegate answering, the smaller pane is tried first:
        // leading 200 and trailing 300 try the leading one. On equal dimensions it is the trailing
        // one.
        if (first && second) {
            if (KQSplitViewDelegate* d =
                    ownDelegateFor(KQSplitViewDelegate::Message::CollapseLeadingOrTrailing)) {
                // Any other answer, null included, clears both candidates.
                KQSplitSubview* named = d->collapseLeadingOrTrailing(this, leading, trailing);
                first = named == leading ? leading : nullptr;
                second = named == trailing ? trailing : nullptr;
            } else if (!(leading->dimension() < trailing->dimension())) {
                first = nullptr;
            }
        }
        if (first) kqTryToShortenLeading(first, index, trailing, -first->dimension(), false);
        // The second candidate gets its turn only if the first attempt changed nothing.
        if (!mustAdjust_ && second)
            kqTryToShortenTrailing(second, index, leading, second->dimension(), false);
    }
    if (mustAdjust_) {
        kqSetMustClearFractions();
        layoutRoot()->adjustSubviews();
        update();
    }
}

void KQSplitView::kqTrackMouseEvent(const QPointF& location, const QPointF& from,
                                    const QPointF& base, int index) {
    const QList<KQSplitSubview*> visible = kqSubviews();
    if (index < 0 || index + 1 >= visible.size()) return;
    // Location 254, grab point 204 and base 0 give a delta of 50.
    const float delta = axisOf(location) - axisOf(base) - axisOf(from);
    KQSplitSubview* leading = visible[index];
    KQSplitSubview* trailing = visible[index + 1];
    if (delta == 0.0f) return;
    if (delta > 0.0f) {
        // The first pane from the trailing one on that can give room, else the trailing one.
        KQSplitSubview* shrinking = nullptr;
        // In a scroll view no pane has to give room: the null pane lets the leading one grow
        // alone.
        if (!isInScrollView_) {
            for (int k = index + 1; k < visible.size() && !shrinking; ++k)
                if (visible[k]->canShrink()) shrinking = visible[k];
            if (!shrinking) shrinking = trailing;
        }
        if (leading->isCollapsed())
            kqTryToExpandLeading(leading, index, shrinking, delta);
        else
            kqTryToShortenTrailing(shrinking, index, leading, delta, true);
        return;
    }
    // Moving back, the search runs from the leading pane towards the first one. In a scroll view
    // no pane receives what is freed.
    KQSplitSubview* shrinking = nullptr;
    for (int k = index; k >= 0 && !shrinking; --k)
        if (visible[k]->canShrink()) shrinking = visible[k];
    if (!shrinking) shrinking = leading;
    KQSplitSubview* other = isInScrollView_ ? nullptr : trailing;
    if (other && other->isCollapsed())
        kqTryToExpandTrailing(other, shrinking, delta);
    else
        kqTryToShortenLeading(shrinking, index, other, delta, true);
}

bool KQSplitView::kqShouldResizeWindow(int divider, bool willGrow) {
    if (isInScrollView_) return false;
    KQSplitViewDelegate* d = ownDelegateFor(KQSplitViewDelegate::Message::ShouldResizeWindow);
    if (!d) return false;
    const QList<KQSplitSubview*> visible = kqSubviews();
    KQSplitSubview* leading = divider < visible.size() ? visible[divider] : nullptr;
    KQSplitSubview* trailing = divider + 1 < visible.size() ? visible[divider + 1] : nullptr;
    return d->shouldResizeWindow(this, divider, leading, trailing, willGrow);
}

// The content widget of the nearest enclosing scroll area, or null outside of one. When there is
// one, it is measured and resized instead of the window.
QWidget* KQSplitView::documentView() const {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w)) return area->widget();
    return nullptr;
}

float KQSplitView::windowGrowthRoom() const {
    const bool horizontal = isHorizontal();
    // A scroll area's document may grow without end.
    if (const QWidget* document = documentView())
        return std::max(kUnlimitedRoom - (horizontal ? document->height() : document->width()),
                        0.0f);
    // Wayland gives a client no window position, so the room is what the screen could hold at
    // all, not what is free beside the window.
    const QWidget* top = window();
    const QSize size = top->size();
    const QSize frame = top->frameGeometry().size();
    const int maximum = horizontal ? top->maximumHeight() : top->maximumWidth();
    // The window's own maximum is compared with its client size, the screen with the size
    // including the frame. Width 1000, maximum 1500, frame 1010 and screen 1920 give the smaller
    // of 500 and 910.
    float room = static_cast<float>(maximum - (horizontal ? size.height() : size.width()));
    if (const QScreen* screen = top->screen()) {
        const QSize available = screen->availableGeometry().size();
        room = std::min(room, static_cast<float>(horizontal ? available.height() - frame.height()
                                                            : available.width() - frame.width()));
    }
    // A window already larger than the screen has no room, not a negative one.
    return std::max(room, 0.0f);
}

// A scrolled document may give up its whole extent, a window only what it has above its minimum.
float KQSplitView::windowShrinkRoom() const {
    if (const QWidget* document = documentView())
        return static_cast<float>(isHorizontal() ? document->height() : document->width());
    const QWidget* top = window();
    return std::max(static_cast<float>(isHorizontal() ? top->height() - top->minimumHeight()
                                                      : top->width() - top->minimumWidth()),
                    0.0f);
}

// The change is signed and cut to whole pixels: 12.7 adds 12 and -12.7 takes 12 away.
void KQSplitView::resizeWindowBy(float change) {
    QWidget* document = documentView();
    QWidget* target = document ? document : window();
    QSize size = target->size();
    (isHorizontal() ? size.rheight() : size.rwidth()) += static_cast<int>(change);
    target->resize(size);
    if (document) document->update();
    setMustAdjust();
}

// The delta is negative. A drag passes always = true and has it cut to the room; a double click
// passes false and gets all or nothing. With the receiving pane at 280 of at most 300 the room is
// 20, so a delta of -50 becomes -20 or is refused.
void KQSplitView::kqTryToShortenLeading(KQSplitSubview* pane, int divider,
                                        KQSplitSubview* receiving, float delta, bool always) {
    const bool resize = kqShouldResizeWindow(divider, false);
    float room = resize ? windowShrinkRoom()
                        : (receiving ? receiving->maxDimension() - receiving->dimension()
                                     : kUnlimitedRoom);
    room = std::max(room, 0.0f);
    if (-delta > room) {
        if (!always) return;
        delta = -room;
    }
    if (!always && pane->dimension() > room) return;
    const float change = pane->changeDimensionBy(delta, pane->dimension() <= room, false);
    if (resize)
        resizeWindowBy(change);
    else if (receiving)
        receiving->changeDimensionBy(-change, false, true);
}

// The mirror case, with a positive delta: the leading pane grows, and its own maximum or the
// window's growth sets the room.
void KQSplitView::kqTryToShortenTrailing(KQSplitSubview* pane, int divider,
                                         KQSplitSubview* leading, float delta, bool always) {
    const bool resize = kqShouldResizeWindow(divider, true);
    float room = resize ? windowGrowthRoom() : leading->maxDimension() - leading->dimension();
    room = std::max(room, 0.0f);
    if (delta > room) {
        if (!always) return;
        delta = room;
    }
    // The window takes the growth here, so the trailing pane is not touched.
    if (resize) {
        resizeWindowBy(leading->changeDimensionBy(delta, false, false));
        return;
    }
    // No pane to shrink, as in a scroll view: the leading one grows alone.
    if (!pane) {
        leading->changeDimensionBy(delta, false, false);
        return;
    }
    if (!always && pane->dimension() > room) return;
    const float change = pane->changeDimensionBy(-delta, pane->dimension() <= room, true);
    leading->changeDimensionBy(-change, false, false);
}

void KQSplitView::kqTryToExpandLeading(KQSplitSubview* leading, int divider,
                                       KQSplitSubview* trailing, float delta) {
    const bool resize = kqShouldResizeWindow(divider, true);
    const float room =
        resize ? windowGrowthRoom() : (trailing ? trailing->dimension() : kUnlimitedRoom);
    // A collapsed pane opens to its minimum at least, so it stays shut where even that does not
    // fit.
    if (leading->minDimension() > room) return;
    // A leading minimum of 100 and a trailing one of 250 need 350; with a trailing pane of 300
    // both cannot be open. The trailing pane then collapses no sooner than past a delta of 0.55 x
    // 300 = 165.
    if (!resize && trailing &&
        leading->minDimension() + trailing->minDimension() > trailing->dimension()) {
        // The leading pane opens only by taking all of the trailing one.
        const float former = trailing->dimension();
        if (trailing->canCollapse() && delta > kCollapseFraction * former &&
            former >= leading->maxDimension()) {
            // The former dimension was read before this call, so the leading pane receives what
            // the trailing one had while open.
            trailing->kqCollapse();
            leading->changeDimensionBy(former, false, false);
        }
        return;
    }
    const float change = leading->changeDimensionBy(delta, false, false);
    if (resize)
        resizeWindowBy(change);
    else if (trailing)
        trailing->changeDimensionBy(-change, false, true);
}

// Works on negative deltas and never resizes the window; all the room comes from the leading pane.
void KQSplitView::kqTryToExpandTrailing(KQSplitSubview* trailing, KQSplitSubview* leading,
                                        float delta) {
    const float trailingMin = trailing ? trailing->minDimension() : 0.0f;
    if (trailingMin > leading->dimension()) return;
    // Both minimums fit, so the two panes share the room: minimums of 100 and 150 fit a leading
    // pane of 400.
    if (trailingMin + leading->minDimension() <= leading->dimension()) {
        const float change = trailing->changeDimensionBy(-delta, false, true);
        leading->changeDimensionBy(-change, false, false);
        return;
    }
    // The trailing pane opens only by taking all of the leading one.
    const float former = leading->dimension();
    // Same threshold as in kqTryToExpandLeading(), with the sign turned: a leading pane of 200
    // needs a delta below -110.
    if (leading->canCollapse() && -delta > kCollapseFraction * former &&
        former >= (trailing ? trailing->maxDimension() : 0.0f)) {
        leading->kqCollapse();
        if (trailing) trailing->changeDimensionBy(former, false, true);
    }
}

} // namespace vorn::widgets
