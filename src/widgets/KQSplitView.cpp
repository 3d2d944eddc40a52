/*
 * Keeps the panes of a split view in order and drives their layout. Most changes only set
 * mustAdjust_ and post a LayoutRequest; that event, a resize or display() then leads to
 * kqAdjustSubviewsExcepting, which collects a record from each pane, lets layOutSplitPanes work
 * out sizes and origins, and writes the results back to the panes and to dividers_. Outer split
 * views are laid out before the ones nested in them, because a nested one divides the size its
 * parent gives it. isAdjusting_ bars a second pass from starting inside a running one. Kept state
 * is put back after the first showing, once enclosing split views have done so.
 */
#include "widgets/KQSplitView.h"

#include "widgets/SplitAnimation.h"
#include "widgets/SplitCursorZone.h"
#include "widgets/SplitLayout.h"

#include <QApplication>
#include <QGuiApplication>
#include <QChildEvent>
#include <QMouseEvent>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

namespace vorn::widgets {

KQSplitView::KQSplitView(QWidget* parent) : KQSplitSubview(parent) { updateScrollViewFlag(); }

KQSplitView::KQSplitView(int paneCount, QWidget* parent) : KQSplitView(parent) {
    // The panes all start on the full rectangle, one over the other; the layout marked pending
    // below gives them their real places.
    for (int i = 0; i < paneCount; ++i)
        (new KQSplitSubview(this))->applyGeometry(rect());
    setMustAdjust();
}

KQSplitView::~KQSplitView() {
    // An override cursor belongs to the application and outlives the widget, so a split view
    // destroyed in the middle of a drag has to take it back.
    if (dragDivider_ >= 0) QGuiApplication::restoreOverrideCursor();
}

KQSplitView* KQSplitView::parentSplitView() const { return splitView(); }

float KQSplitView::axisExtent(const QSize& size) const {
    return static_cast<float>(isHorizontal() ? size.height() : size.width());
}

// The new pane takes over the widget's geometry and the widget moves to the pane's origin. The
// pane has no parent yet: addSubview gives it one.
KQSplitSubview* KQSplitView::wrap(QWidget* view) {
    if (auto* pane = qobject_cast<KQSplitSubview*>(view)) return pane;
    auto* pane = new KQSplitSubview;
    pane->applyGeometry(view->geometry());
    view->move(0, 0);
    view->setParent(pane);
    // QWidget::setParent hides the widget, so without this the pane would come up empty. It also
    // shows a widget that was hidden before it was wrapped.
    view->show();
    return pane;
}

KQSplitSubview* KQSplitView::addSubview(QWidget* view) {
    KQSplitSubview* pane = wrap(view);
    // Read before setParent, which hides the pane itself and would blur whether it was meant to be
    // hidden.
    const bool hidden = isExplicitlyHidden(pane);
    pane->setParent(this);
    // The order of children() is the order of the panes, and raise() moves a widget to its end. A
    // pane that was already here thus becomes the last one.
    pane->raise();
    if (!hidden) pane->QWidget::setVisible(true);
    setMustAdjust();
    return pane;
}

KQSplitSubview* KQSplitView::addSubview(QWidget* view, int position) {
    // Positions refer to the panes as they were before the addition: with A, B, C and position 1,
    // a new X goes under B and gives A, X, B, C. Position 3 or -1 leaves X at the end.
    const QList<KQSplitSubview*> before = panes();
    KQSplitSubview* pane = addSubview(view);
    if (position >= 0 && position < before.size() && before[position] != pane)
        pane->stackUnder(before[position]);
    return pane;
}

KQSplitSubview* KQSplitView::addSubviewBelow(QWidget* view, QWidget* sibling) {
    KQSplitSubview* pane = addSubview(view);
    // Stacking under the sibling also puts the pane before it in the layout. A sibling that isn't
    // a direct child is ignored, and the pane stays last.
    if (sibling && sibling->parentWidget() == this && sibling != pane) pane->stackUnder(sibling);
    return pane;
}

QList<KQSplitSubview*> KQSplitView::panes() const {
    QList<KQSplitSubview*> found;
    for (QObject* child : children())
        if (auto* pane = qobject_cast<KQSplitSubview*>(child)) found.append(pane);
    return found;
}

QList<KQSplitSubview*> KQSplitView::kqSubviews() const {
    QList<KQSplitSubview*> visible = panes();
    visible.removeIf([](KQSplitSubview* pane) { return isExplicitlyHidden(pane); });
    return visible;
}

int KQSplitView::kqNumberOfSubviews() const { return static_cast<int>(panes().size()); }

KQSplitSubview* KQSplitView::subviewAtPosition(int position) const {
    const QList<KQSplitSubview*> all = panes();
    return position >= 0 && position < all.size() ? all[position] : nullptr;
}

KQSplitSubview* KQSplitView::subviewWithIdentifier(const QString& identifier) const {
    for (KQSplitSubview* pane : panes())
        if (pane->identifier() == identifier) return pane;
    return nullptr;
}

// The question climbs to the outermost split view, whose isHorizontal_ alone decides. With a
// vertical one outermost, the next level is horizontal and the one inside that vertical again.
bool KQSplitView::isHorizontal() const {
    // A nested split view always runs across its parent.
    if (KQSplitView* parent = parentSplitView()) return parent->isVertical();
    return isHorizontal_;
}

void KQSplitView::setVertical(bool vertical) {
    if (parentSplitView() || isHorizontal_ == !vertical) return;
    isHorizontal_ = !vertical;
    // A thickness set by hand is dropped here, as it belonged to the other axis. An image of 8 by
    // 20 gives 8 when vertical and 20 when horizontal.
    dividerThickness_ =
        divider_.isNull() ? 0.0f : static_cast<float>(vertical ? divider_.width() : divider_.height());
    setMustAdjust();
}

QImage KQSplitView::divider() const {
    if (isCoupled()) return parentSplitView()->divider();
    return divider_;
}

void KQSplitView::setDivider(const QImage& image) {
    if (isCoupled()) return;
    divider_ = image;
    // Zero makes dividerThickness() measure the new image instead of returning the earlier
    // thickness.
    dividerThickness_ = 0.0f;
    setMustAdjust();
}

float KQSplitView::dividerThickness() const {
    if (dividerThickness_ > 0.0f) return dividerThickness_;
    const QImage image = divider();
    if (image.isNull()) return 0.0f;
    return static_cast<float>(isHorizontal() ? image.height() : image.width());
}

void KQSplitView::setDividerThickness(float thickness) {
    // Whole pixels only: 7.8 becomes 7 and -3 becomes 0, and 0 hands the choice back to the
    // divider image.
    const float whole = std::max(std::floor(thickness), 0.0f);
    const bool changed = whole != dividerThickness_;
    dividerThickness_ = whole;
    if (changed) setMustAdjust();
}

QColor KQSplitView::background() const {
    if (isCoupled()) return parentSplitView()->background();
    return background_;
}

void KQSplitView::setBackground(const QColor& colour) {
    if (isCoupled()) return;
    background_ = colour.isValid() && colour.alpha() > 0 ? colour : QColor();
    update();
}

bool KQSplitView::isOpaque() const {
    const QColor colour = background();
    return colour.isValid() && colour.alphaF() >= 1.0f;
}

void KQSplitView::setCoupled(bool coupled) {
    if (isCoupled_ == coupled) return;
    // Must change before setDivider below, which does nothing while the split view is coupled.
    isCoupled_ = coupled;
    // Uncoupled, it keeps the look it had.
    if (!coupled && divider_.isNull())
        if (KQSplitView* parent = parentSplitView()) setDivider(parent->divider());
    setMustAdjust();
}

// The flag is on by default but counts only inside a parent, so an outermost split view answers
// false and uses its own divider and background.
bool KQSplitView::isCoupled() const { return isCoupled_ && parentSplitView(); }

KQSplitView* KQSplitView::couplingSplitView() const {
    return isCoupled() ? parentSplitView() : nullptr;
}

KQSplitView* KQSplitView::coupledSplitView() const {
    return isCoupled() ? const_cast<KQSplitView*>(this) : nullptr;
}

void KQSplitView::setMustAdjust() {
    mustAdjust_ = true;
    update();
    requestLayout();
}

void KQSplitView::requestLayout() {
    // Qt folds the requests into one, handled from the event loop before the next paint.
    QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
}

bool KQSplitView::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) kqAdjustOutermostIfNeeded();
    if (event->type() == QEvent::ParentChange) updateScrollViewFlag();
    return KQSplitSubview::event(event);
}

// A QScrollArea holds its widget inside a viewport, so the scroll area is the grandparent. Sitting
// elsewhere in the viewport isn't enough: this must be the scroll area's own widget.
void KQSplitView::updateScrollViewFlag() {
    QWidget* viewport = parentWidget();
    auto* scroll = viewport ? qobject_cast<QScrollArea*>(viewport->parentWidget()) : nullptr;
    isInScrollView_ = scroll && scroll->widget() == this;
}

void KQSplitView::showEvent(QShowEvent* event) {
    KQSplitSubview::showEvent(event);
    // The outermost split view restores the whole tree first; a split view nested later into a
    // tree already restored restores itself and what it holds.
    // Its size isn't final yet: the window gives its docks their room, a page of a stack its
    // size, an enclosing split view its panes theirs, on the turns of the event loop that follow.
    // Put back now, the kept sizes would be stretched to the final size at once.
    KQSplitView* parent = parentSplitView();
    // restorePending_ keeps a second showing from queuing a second restore. A nested split view
    // whose parent hasn't restored yet queues nothing, as the parent's recursive restore covers
    // it.
    if (!canSaveState_ && !restorePending_ && (!parent || parent->canSaveState_)) {
        restorePending_ = true;
        QMetaObject::invokeMethod(this, &KQSplitView::restoreOnceInPlace, Qt::QueuedConnection);
    }
    kqAdjustOutermostIfNeeded();
}

void KQSplitView::restoreOnceInPlace() {
    // A split view inside a pane of another (a page beside a column) is shown first, but gets its
    // size from the other's restore: it waits for it.
    for (QWidget* outer = parentWidget(); outer; outer = outer->parentWidget()) {
        auto* enclosing = qobject_cast<KQSplitView*>(outer);
        if (enclosing && enclosing->restorePending_) {
            // Tries again on a later turn, as often as needed, until no enclosing split view is
            // pending.
            QMetaObject::invokeMethod(this, &KQSplitView::restoreOnceInPlace,
                                      Qt::QueuedConnection);
            return;
        }
    }
    restorePending_ = false;
    if (canSaveState_) return; // restored meanwhile by its owner
    emit restoringStateAfterShowing();
    restoreState(true);
    // Laid out before the signal, so that its receivers find the restored sizes in place.
    kqAdjustOutermostIfNeeded();
    emit stateRestoredAfterShowing();
}

void KQSplitView::childEvent(QChildEvent* event) {
    KQSplitSubview::childEvent(event);
    if (!event->child()->isWidgetType()) return;
    // Cursor zones are children too, and every layout resets them. Treated like panes, they would
    // ask for another layout after each one.
    for (SplitCursorZone* zone : zones_)
        if (static_cast<QObject*>(zone) == event->child()) return;
    if (event->removed()) {
        // A pane leaving in the middle of its animation takes no animation along.
        SplitAnimation* animation = SplitAnimation::current;
        // Compared by address only: a child removed by its own destructor is no longer a whole
        // pane and can't be cast to one.
        if (animation && static_cast<QObject*>(animation->animatedPane) == event->child()) {
            SplitAnimation::release();
            kqSetDragging(false);
        }
    }
    if (event->added() || event->removed()) setMustAdjust();
}

void KQSplitView::resizeSubviewsWithOldSize(const QSize& oldSize) {
    const float from = axisExtent(oldSize);
    const float to = axisExtent(size());
    setMustAdjust();
    // The delegate hears only of changes along the axis; going from 300x200 to 300x250 tells it
    // nothing when the split view is vertical.
    if (std::trunc(from) != std::trunc(to))
        if (KQSplitViewDelegate* d = ownDelegateFor(KQSplitViewDelegate::Message::WasResized))
            d->splitViewWasResized(this, from, to);
    // The delegate may have laid out already, which clears mustAdjust_. A resize made by the
    // layout itself is left to the pass that is running.
    if (mustAdjust_ && !isAdjusting_) kqAdjustSubviewsExcepting(nullptr);
}

KQSplitViewDelegate* KQSplitView::ownDelegateFor(KQSplitViewDelegate::Message message) const {
    return delegate_ && delegate_->answeredMessages().testFlag(message) ? delegate_ : nullptr;
}

void KQSplitView::adjustSubviews() { kqAdjustSubviewsExcepting(nullptr); }

void KQSplitView::adjustSubviewsExcepting(KQSplitSubview* pane) { kqAdjustSubviewsExcepting(pane); }

void KQSplitView::display() {
    if (mustAdjust_ && !isAdjusting_) kqAdjustSubviewsExcepting(nullptr);
    update();
}

// Three visible panes in 300 pixels with dividers of 10 leave 280. The result is at least 1, even
// when the dividers take up all the room.
float KQSplitView::kqDimensionWithoutDividers() const {
    // Hidden panes have no divider, here as everywhere.
    const auto gaps = static_cast<float>(std::max<qsizetype>(kqSubviews().size() - 1, 0));
    return std::max(axisExtent(size()) - gaps * dividerThickness(), 1.0f);
}

// Returns 0 for an index without a divider, which looks the same as a divider at 0; check
// dividerCount() where that matters. Origins are those of the last layout, even while a new one is
// pending.
float KQSplitView::kqDividerOrigin(int index) const {
    if (index < 0 || index >= dividerCount()) return 0.0f;
    const QRect& r = dividers_[static_cast<size_t>(index)];
    return static_cast<float>(isHorizontal() ? r.y() : r.x());
}

QRect KQSplitView::dividerRect(int index, const QWidget* relativeTo) const {
    if (index < 0 || index >= dividerCount()) return {};
    const QRect r = dividers_[static_cast<size_t>(index)];
    if (!relativeTo || relativeTo == this) return r;
    // Going through global coordinates lets the other widget sit anywhere, not just among the
    // ancestors. Only the corner is mapped; the size stays.
    return {relativeTo->mapFromGlobal(mapToGlobal(r.topLeft())), r.size()};
}

void KQSplitView::kqSetDragging(bool dragging) {
    const bool ended = isDragging_ && !dragging;
    isDragging_ = dragging;
    // Layouts during a drag don't save, so its outcome is saved once, here.
    if (ended) saveState(false);
}

void KQSplitView::kqAdjustOutermostIfNeeded() {
    if (KQSplitView* parent = parentSplitView()) parent->kqAdjustOutermostIfNeeded();
    // The parent lays out its nested split views only when it lays out itself.
    if (mustAdjust_ && !isAdjusting_) kqAdjustSubviewsExcepting(nullptr);
}

void KQSplitView::kqAdjustSubviewsExcepting(KQSplitSubview* excepted) {
    mustAdjust_ = false;
    // A scroll area takes its document as a child before it knows it as its widget.
    updateScrollViewFlag();
    // The pending mark is already gone when this returns early; a later resize or change of
    // children sets it again.
    if (kqSubviews().isEmpty() || width() < 1 || height() < 1 || isAdjusting_) return;
    isAdjusting_ = true;
    // Asked before the records are taken, so that what the delegate changes on the panes still
    // counts in this pass.
    if (KQSplitViewDelegate* d = ownDelegateFor(KQSplitViewDelegate::Message::WillAdjustSubviews))
        d->willAdjustSubviews(this);

    // Hidden panes stay in the list, so that one index fits the panes, their records and the
    // origins in the result.
    const QList<KQSplitSubview*> all = panes();
    std::vector<SplitPaneRecord> records;
    records.reserve(static_cast<size_t>(all.size()));
    for (KQSplitSubview* pane : all)
        records.push_back(pane->kqRecord());
    SplitLayoutOptions options;
    options.dividerThickness = dividerThickness();
    // indexOf also gives -1 for a widget that isn't one of the panes, which then means the same as
    // no exception.
    options.excepted = excepted ? static_cast<int>(all.indexOf(excepted)) : -1;
    options.inScrollView = isInScrollView_;
    options.clearFractions = mustClearFractions_;
    const SplitLayoutResult result = layOutSplitPanes(std::move(records), axisExtent(size()), options);

    // Inside a scroll area the split view takes the length the layout arrived at. This comes
    // before the frames are set, since width() and height() are read again below.
    if (isInScrollView_) {
        QSize own = size();
        (isHorizontal() ? own.rheight() : own.rwidth()) =
            static_cast<int>(result.boundsDimension);
        resize(own);
    }
    const bool horizontal = isHorizontal();
    const int across = horizontal ? width() : height();
    for (int i = 0; i < all.size(); ++i) {
        const SplitPaneRecord& r = result.panes[static_cast<size_t>(i)];
        // A hidden pane keeps the frame it had.
        if (r.hidden) continue;
        const int origin = static_cast<int>(result.origins[static_cast<size_t>(i)]);
        const int extent = static_cast<int>(r.dimension);
        const QRect frame = horizontal ? QRect(0, origin, across, extent)
                                       : QRect(origin, 0, extent, across);
        // The frame holds whole pixels, so the dimension and fraction are handed over separately
        // to keep the remainder.
        all[i]->kqUpdateFromLayout(frame, r.dimension, r.fraction, result.available);
    }
    dividers_.clear();
    const int thickness = static_cast<int>(options.dividerThickness);
    for (float o : result.dividerOrigins) {
        const int origin = static_cast<int>(o);
        dividers_.push_back(horizontal ? QRect(0, origin, across, thickness)
                                       : QRect(origin, 0, thickness, across));
    }

    bool nested = false;
    for (KQSplitSubview* pane : all) {
        KQSplitView* inner = pane->asSplitView();
        nested = nested || inner;
        // Placing the panes can leave a nested split view pending; it is laid out in this same
        // pass, at its new size.
        if (nested && inner && inner->mustAdjust_) inner->kqAdjustSubviewsExcepting(nullptr);
    }
    // Cleared a second time, because resizing the split view above can mark it pending again.
    mustAdjust_ = false;
    mustClearFractions_ = false;
    afterLayout();
    // Lowered before the delegate is told, so that it may start another layout from
    // didAdjustSubviews.
    isAdjusting_ = false;
    if (KQSplitViewDelegate* d = ownDelegateFor(KQSplitViewDelegate::Message::DidAdjustSubviews))
        d->didAdjustSubviews(this);
    update();
}

void KQSplitView::afterLayout() {
    resetCursorZones();
    // Not recursive: each nested split view saves its own state at the end of its own layout.
    if (!isDragging_) saveState(false);
    // The parent's zones include the places where this split view's dividers meet its own, and
    // those may just have moved.
    if (KQSplitView* parent = couplingSplitView()) parent->resetCursorZones();
}

} // namespace vorn::widgets
