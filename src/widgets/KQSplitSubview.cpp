/*
 * Panes keep no layout of their own: a change sets the pane's frame, marks the split view with
 * setMustAdjust() and leaves the neighbours to it. Collapsing and expanding, whether at once, by a
 * drag, by the layout or as the end of an animation, all run through finish(), which ends this
 * pane's animation, sets frame and fraction, then tells the delegate. The fraction stored on
 * collapsing is what later restores the size. An animation works through the shared
 * SplitAnimation::current, which is matched against the pane before use. A divider drag must go
 * through hitTest() first, since that picks the divider the three drag methods work on.
 */
#include "widgets/KQSplitSubview.h"

#include "widgets/KQSplitView.h"
#include "widgets/SplitAnimation.h"
#include "widgets/SplitHitFilter.h"
#include "widgets/SplitLayout.h"

#include <QChildEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace vorn::widgets {

namespace {

// An animation no longer than this is not started at all, and a running one with less than this
// left goes straight to its last step.
constexpr double kFrameTime = 1.0 / 60.0;
// A pane collapses past 45 % of its minimum and re-opens past 55 % of it.
constexpr float kCollapseThreshold = 0.45f;
constexpr float kExpandThreshold = 0.55f;
// The default pace of an animation: a pane of 300 pixels takes 0.4 seconds.
constexpr double kSecondsPerPixel = 0.0013333333333333335;
// Stands for "no limit" among the maximum dimensions.
constexpr float kNoMaximum = 1000000.0f;

// A pane answers through its virtual isOpaque(), because its background comes from the split view
// and not from its own widget attributes.
bool isOpaqueWidget(const QWidget* widget) {
    if (auto* pane = qobject_cast<const KQSplitSubview*>(widget)) return pane->isOpaque();
    return widget->autoFillBackground() || widget->testAttribute(Qt::WA_OpaquePaintEvent);
}

} // namespace

bool isExplicitlyHidden(const QWidget* widget) {
    return widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide);
}

// Both remembered sizes start at the widget's present size, so the first resize stretches the
// children by the real difference and not from nothing.
KQSplitSubview::KQSplitSubview(QWidget* parent)
    : QWidget(parent), savedSize_(size()), laidOutSize_(size()) {
    SplitHitFilter::install();
    if (KQSplitView* view = splitView()) view->setMustAdjust();
}

KQSplitSubview::~KQSplitSubview() {
    // The shared animation refers to this pane, so it has to be released before the pane is gone.
    kqStopAnimation();
    // A drag it claimed ends with it.
    if (dragging_) QGuiApplication::restoreOverrideCursor();
}

void KQSplitSubview::setIdentifier(const QString& identifier) {
    identifier_ = identifier.isNull() ? QStringLiteral("") : identifier;
}

QString KQSplitSubview::description() const {
    const QRect f = geometry();
    const QString plain = QStringLiteral("<%1: %2,%3 %4x%5>")
                              .arg(QString::fromLatin1(metaObject()->className()))
                              .arg(f.x())
                              .arg(f.y())
                              .arg(f.width())
                              .arg(f.height());
    // The two-argument arg() fills both places in one pass, so a "%1" inside the identifier is
    // left as it stands; chained calls would replace it.
    return identifier_.isEmpty() ? plain : QStringLiteral("%1(%2)").arg(plain, identifier_);
}

// Looks at the direct parent only. A pane inside a plain widget has no split view, even if that
// widget sits in one, so callers have to cope with null.
KQSplitView* KQSplitSubview::splitView() const {
    return qobject_cast<KQSplitView*>(parentWidget());
}

KQSplitView* KQSplitSubview::couplingSplitView() const { return splitView(); }

KQSplitView* KQSplitSubview::outermostSplitView() const {
    KQSplitView* found = nullptr;
    // The walk ends at the first split view whose parent is not itself a split view, so one
    // further up beyond a plain widget is not found.
    for (auto* view = splitView(); view; view = view->splitView())
        found = view;
    return found;
}

bool KQSplitSubview::splitViewIsHorizontal() const {
    KQSplitView* view = splitView();
    return view && view->isHorizontal();
}

int KQSplitSubview::position() const {
    KQSplitView* view = splitView();
    return view ? static_cast<int>(view->panes().indexOf(const_cast<KQSplitSubview*>(this))) : 0;
}

// The order of panes is changed through the stacking order of the sibling widgets. The pane is
// taken out of the list first, so the position counts in the final order: in A, B, C, moving A to
// 1 stacks it under C and gives B, A, C. A negative position or one past the end puts the pane
// last.
void KQSplitSubview::setPosition(int position) {
    KQSplitView* view = splitView();
    if (!view) return;
    QList<KQSplitSubview*> others = view->panes();
    others.removeOne(this);
    if (position >= 0 && position < others.size())
        stackUnder(others[position]);
    else
        raise();
    view->setMustAdjust();
}

int KQSplitSubview::numberOfSubviews() const {
    return static_cast<int>(findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size());
}

float KQSplitSubview::extentOf(const QSize& size) const {
    return static_cast<float>(splitViewIsHorizontal() ? size.height() : size.width());
}

// Cuts to whole pixels and keeps the top left corner: 120.7 becomes 120, and a negative extent
// becomes 0, which is a collapsed pane.
void KQSplitSubview::setExtent(QRect& rect, float extent) const {
    const int whole = static_cast<int>(std::max(extent, 0.0f));
    if (splitViewIsHorizontal())
        rect.setHeight(whole);
    else
        rect.setWidth(whole);
}

// Null unless the delegate lists the message among those it answers, so each caller carries on
// with its own default. A non-null answer also means that splitView() is not null, which callers
// rely on.
KQSplitViewDelegate* KQSplitSubview::delegateFor(KQSplitViewDelegate::Message message) const {
    KQSplitView* view = splitView();
    KQSplitViewDelegate* delegate = view ? view->delegate() : nullptr;
    return delegate && delegate->answeredMessages().testFlag(message) ? delegate : nullptr;
}

void KQSplitSubview::setMinDimension(float minimum, float maximum) {
    // The order of these steps decides odd input: (100.7, 50) gives a minimum of 100 and then
    // lifts the maximum from 50 to 100, while (0, 0) gives 1 and no limit.
    minDimension_ = std::max(std::floor(minimum), 1.0f);
    maxDimension_ = maximum >= 1.0f ? std::floor(maximum) : kNoMaximum;
    maxDimension_ = std::max(maxDimension_, minDimension_);
    if (KQSplitView* view = splitView()) {
        // For a collapsed pane dimension() is already held within the new limits, so only a
        // visible pane can ask for a new layout here.
        const float now = dimension();
        if (now < minDimension_ || now > maxDimension_) view->setMustAdjust();
    }
}

float KQSplitSubview::kqVisibleDimension() const { return std::max(extentOf(size()), 0.0f); }

bool KQSplitSubview::isCollapsed() const { return kqVisibleDimension() <= 0.0f; }

float KQSplitSubview::dimension() const {
    const float visible = kqVisibleDimension();
    if (visible > 0.0f) return visible;
    KQSplitView* view = splitView();
    // The remembered share of the present room, held within the limits: 0.25 of 800 is 200, but a
    // minimum of 250 makes it 250 and a maximum of 150 makes it 150. Without a split view the
    // share is 0 and the minimum is the answer.
    const float share =
        static_cast<float>((view ? view->kqDimensionWithoutDividers() : 0.0f) * fraction_);
    return minDimension_ > share ? minDimension_ : std::min(maxDimension_, share);
}

void KQSplitSubview::setDimension(float value) {
    KQSplitView* view = splitView();
    if (extentOf(size()) > 0.0f) {
        QRect frame = geometry();
        setExtent(frame, value);
        applyGeometry(frame);
        if (view) view->adjustSubviewsExcepting(this);
    } else if (view) {
        // A collapsed pane stays collapsed and only remembers the new share for its next
        // expansion: 200 in a room of 800 is stored as 0.25.
        fraction_ = value / view->kqDimensionWithoutDividers();
    }
}

float KQSplitSubview::changeDimensionBy(float delta, bool mayCollapse, bool move) {
    KQSplitView* view = splitView();
    // Steps under one pixel are dropped and answered with 0, so the caller can tell that nothing
    // moved.
    if (!view || std::fabs(delta) < 1.0f) return 0.0f;
    const float old = extentOf(size());
    float next = std::max(old + delta, 0.0f);
    if (next < old) {
        // With a minimum of 100 the collapse threshold is 45: a step that would leave 40 collapses
        // the pane if that is allowed, while one that would leave 60 stops at 100.
        if (next < minDimension_) {
            if (mayCollapse && canCollapse() &&
                next < std::max(minDimension_ * kCollapseThreshold, 1.0f))
                return kqCollapse();
            next = minDimension_;
        }
    } else if (next > old) {
        // A collapsed pane with a minimum of 100 ignores a pull to 50, but a pull to 60 opens it
        // at 100. The expansion runs through finish(), so the delegate hears of it before the
        // final size is set below.
        if (old < 1.0f) {
            if (next <= minDimension_ * kExpandThreshold) return 0.0f;
            next = std::max(kqExpandAndSetToMinimum(true), next);
        }
        next = std::min(next, maxDimension_);
    }
    // A step that the limits cancel ends here, so it causes no new layout.
    if (std::trunc(next) == std::trunc(old)) return next - old;

    const float change = next - old;
    // The frame is read only now because re-opening the pane above has already changed it.
    QRect frame = geometry();
    setExtent(frame, next);
    if (move) {
        // In whole pixels, so that the far edge stays exactly where it was.
        const int shift = static_cast<int>(std::trunc(next)) - static_cast<int>(std::trunc(old));
        if (splitViewIsHorizontal())
            frame.moveTop(frame.top() - shift);
        else
            frame.moveLeft(frame.left() - shift);
    }
    applyGeometry(frame);
    // The neighbours are not moved here. The split view is only marked, and
    // kqContinueDividerDrag() has it lay out once the whole step is done.
    view->kqSetMustClearFractions();
    view->setMustAdjust();
    return change;
}

bool KQSplitSubview::canShrink() const {
    // A pane that may collapse can shrink right down to nothing, any other only to its minimum.
    return canCollapse() ? kqVisibleDimension() > 0.0f : kqVisibleDimension() > minDimension_;
}

bool KQSplitSubview::canExpand() const { return maxDimension_ > kqVisibleDimension(); }

int KQSplitSubview::status() const {
    const SplitAnimation* animation = SplitAnimation::current;
    // A running animation outranks the extent, so a pane that has just begun to open reports
    // Expanding even at zero width. This also keeps collapseWithAnimation() and
    // expandWithAnimation() from starting twice on the same pane.
    if (animation && animation->animatedPane == this)
        return animation->isCollapsing ? Collapsing : Expanding;
    return isCollapsed() ? Collapsed : Normal;
}

bool KQSplitSubview::canCollapse() const {
    KQSplitView* view = splitView();
    // A lone pane can't collapse, whatever the delegate says. Otherwise the delegate's answer
    // replaces the pane's own flag.
    if (!view || view->kqNumberOfSubviews() < 2) return false;
    if (KQSplitViewDelegate* d = delegateFor(KQSplitViewDelegate::Message::CanCollapse))
        return d->canCollapse(view, const_cast<KQSplitSubview*>(this));
    return canCollapse_;
}

float KQSplitSubview::collapse() { return kqCollapse(); }

float KQSplitSubview::expand() { return kqExpandAndSetToMinimum(false); }

bool KQSplitSubview::collapseWithAnimation(bool animate, bool resize) {
    if (status() != Normal || !canCollapse()) return false;
    // No animation data comes back when another pane is being animated or the time is too short;
    // the pane then collapses at once.
    if (animate && kqAnimationData(true, resize)) {
        // The focus is taken away before the pane starts to shrink; on the direct way kqCollapse()
        // does this itself.
        kqClearResponder();
        kqStepAnimation();
        return true;
    }
    kqCollapse();
    return false;
}

bool KQSplitSubview::expandWithAnimation(bool animate, bool resize) {
    if (status() != Collapsed) return false;
    if (animate && kqAnimationData(true, resize)) {
        kqStepAnimation();
        return true;
    }
    kqExpandAndSetToMinimum(false);
    return false;
}

bool KQSplitSubview::animating() { return SplitAnimation::current != nullptr; }

QVariantAnimation* KQSplitSubview::runningAnimation() {
    return SplitAnimation::current ? SplitAnimation::current->clock : nullptr;
}

bool KQSplitSubview::isOpaque() const {
    KQSplitView* view = couplingSplitView();
    // Outside a split view the pane counts as see-through.
    return view && view->isOpaque();
}

void KQSplitSubview::setVisible(bool visible) {
    // Qt also shows children that were never hidden on purpose; that changes no layout.
    if (visible != isExplicitlyHidden(this)) {
        QWidget::setVisible(visible);
        return;
    }
    kqSetHidden(!visible);
    if (KQSplitView* view = splitView()) {
        if (visible)
            view->adjustSubviewsExcepting(this);
        else
            view->adjustSubviews();
    }
}

// Calls the base class by name to get round the override above, so the visibility changes without
// a new layout.
void KQSplitSubview::kqSetHidden(bool hidden) { QWidget::setVisible(!hidden); }

void KQSplitSubview::display() {
    KQSplitView* view = splitView();
    if (!view) return;
    if (view->mustAdjust())
        view->display();
    else
        update();
}

void KQSplitSubview::paintEvent(QPaintEvent* event) {
    KQSplitView* view = splitView();
    if (!view) return;
    const QColor background = view->background();
    if (background.isValid()) {
        // This painter is closed before the delegate is called, so the delegate can open its own
        // on the same widget and draw over the background.
        QPainter painter(this);
        painter.fillRect(event->rect(), background);
    }
    if (KQSplitViewDelegate* d = delegateFor(KQSplitViewDelegate::Message::WillDrawSubview))
        d->willDrawSubview(view, this, event->rect());
}

void KQSplitSubview::applyGeometry(const QRect& frame) {
    // On a visible pane this delivers resizeEvent() at once, which lays out the children and
    // records the size. The comparison below then ends the method, so the children aren't
    // stretched twice for one change.
    setGeometry(frame);
    // A hidden widget hears of its new size only once shown; its children can't wait for that.
    if (size() == laidOutSize_) return;
    const QSize old = laidOutSize_;
    laidOutSize_ = size();
    resizeSubviewsWithOldSize(old);
}

void KQSplitSubview::childEvent(QChildEvent* event) {
    QWidget::childEvent(event);
    // A child comes in placed for the pane's present size, whether or not Qt told the hidden pane
    // of that size yet.
    if (event->added() && event->child()->isWidgetType()) laidOutSize_ = size();
}

void KQSplitSubview::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The late event that a hidden pane gets on being shown ends here, because applyGeometry() has
    // already handled that size.
    if (size() == laidOutSize_) return;
    const QSize old = laidOutSize_;
    laidOutSize_ = size();
    resizeSubviewsWithOldSize(old);
}

void KQSplitSubview::resizeSubviewsWithOldSize(const QSize& oldSize) {
    KQSplitView* view = splitView();
    if (!view) return;
    const float along = extentOf(size());
    const float across = static_cast<float>(view->isHorizontal() ? width() : height());
    const SplitAnimation* animation = SplitAnimation::current;
    // When the content is not to be resized, the full dimension is the lower limit during the
    // animation. Each size in between then counts as outside the limits, and the children keep
    // their layout while the pane covers or uncovers them.
    const float lower = animation && animation->animatedPane == this && !animation->resizesContent
                            ? animation->fullDimension
                            : minDimension_;
    const bool within = lower <= along && along <= maxDimension_ &&
                        view->minDimension() <= across && across <= view->maxDimension();
    if (!within) {
        notInLimits_ = true;
        return;
    }
    // After a spell outside the limits the change is measured from the last good size. A pane 200
    // wide that collapses and re-opens at 220 widens its children by 20; measured from 0 they
    // would grow by 220.
    const QSize old = notInLimits_ ? savedSize_ : oldSize;
    notInLimits_ = false;
    savedSize_ = size();
    if (layout()) return; // a layout of the pane's own places its children
    // The children stretch with the pane, as a wrapped view does.
    const QSize change = size() - old;
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // A child that is a window of its own has its geometry in screen coordinates and does not
        // stretch with the pane.
        if (child->isWindow()) continue;
        QRect g = child->geometry();
        g.setSize((g.size() + change).expandedTo(QSize(0, 0)));
        child->setGeometry(g);
    }
}

bool KQSplitSubview::kqClearResponder() {
    QWidget* top = window();
    QWidget* focus = top ? top->focusWidget() : nullptr;
    // isAncestorOf() is false for the pane itself, so only focus held by something inside the pane
    // is cleared.
    if (!focus || !isAncestorOf(focus)) return false;
    focus->clearFocus();
    focus->update();
    return true;
}

// Pins both limits to one value, so that a layout can't give the pane another size. The caller has
// to put the saved limits back.
float KQSplitSubview::kqSetMinAndMaxTo(float value, float& savedMin, float& savedMax) {
    savedMin = minDimension_;
    savedMax = maxDimension_;
    value = std::min(std::max(value, minDimension_), maxDimension_);
    minDimension_ = maxDimension_ = value;
    return value;
}

SplitPaneRecord KQSplitSubview::kqRecord() const {
    SplitPaneRecord record;
    // The visible dimension, thus 0 for a collapsed pane, where dimension() would give the size it
    // gets back.
    record.dimension = kqVisibleDimension();
    record.fraction = fraction_;
    record.minDimension = minDimension_;
    record.maxDimension = maxDimension_;
    record.hidden = isExplicitlyHidden(this);
    record.canCollapse = canCollapse();
    const SplitAnimation* animation = SplitAnimation::current;
    record.animating = animation && animation->animatedPane == this;
    return record;
}

// One pixel is the border between collapsed and open. A frame that stays on its side is simply
// set; one that crosses it goes through finish(), so the delegate hears of a collapse or expansion
// that the layout caused.
void KQSplitSubview::kqUpdateFromLayout(const QRect& frame, float dimension, double fraction,
                                        float total) {
    const float visible = kqVisibleDimension();
    if ((dimension >= 1.0f) == (visible >= 1.0f)) {
        kqSetFrame(frame, fraction, true);
    } else if (dimension >= 1.0f) {
        kqFinishExpand(frame, fraction);
    } else {
        kqClearResponder();
        // The extent from before the change is turned into the share to remember: 200 of 800 gives
        // 0.25.
        kqFinishCollapse(frame, visible / total);
    }
}

float KQSplitSubview::kqCollapse() {
    KQSplitView* view = splitView();
    if (isCollapsed() || !view || !canCollapse()) return 0.0f;
    kqClearResponder();
    QRect frame = geometry();
    const float old = extentOf(frame.size());
    setExtent(frame, 0.0f);
    // The share is worked out before the frame changes, from the extent the pane still has. The
    // change returned is negative.
    kqFinishCollapse(frame, old / view->kqDimensionWithoutDividers());
    return -old;
}

float KQSplitSubview::kqExpandAndSetToMinimum(bool toMinimum) {
    KQSplitView* view = splitView();
    if (!view || !isCollapsed()) return 0.0f;
    QRect frame = geometry();
    // Read before kqFinishExpand() below resets the stored fraction to 0.
    const double share = fraction_;
    float result = minDimension_;
    if (toMinimum) {
        setExtent(frame, minDimension_);
    } else {
        // An extent that gives the pane its share of the room once its own room is added to it.
        const float dimension = static_cast<float>(view->kqDimensionWithoutDividers() * share);
        // With a share of 0.25 and a room of 600 the dimension is 150, and 150 / 0.75 gives 200,
        // which is a quarter of the resulting 800. A share of 1 or more would divide by zero or
        // turn negative, so it skips the division.
        setExtent(frame, share < 1.0 ? std::floor(dimension / static_cast<float>(1.0 - share))
                                     : std::floor(dimension));
        result = std::floor(dimension);
    }
    kqFinishExpand(frame, 0.0);
    return result;
}

void KQSplitSubview::kqFinishCollapse(const QRect& frame, double fraction) {
    finish(frame, fraction, true);
}

void KQSplitSubview::kqFinishExpand(const QRect& frame, double fraction) {
    finish(frame, fraction, false);
}

void KQSplitSubview::finish(const QRect& frame, double fraction, bool collapsed) {
    // The animation has to end before the frame is set: while it runs, resizeSubviewsWithOldSize()
    // may use the full dimension as the lower limit, and status() would still report movement to
    // the delegate.
    const bool stopped = kqStopAnimation();
    kqSetFrame(frame, fraction, true);
    KQSplitView* view = splitView();
    if (!view) return;
    view->kqSetMustClearFractions();
    if (stopped) display();
    using M = KQSplitViewDelegate::Message;
    // The delegate is told last, when frame and fraction are final.
    if (KQSplitViewDelegate* d = delegateFor(collapsed ? M::DidCollapse : M::DidExpand)) {
        if (collapsed)
            d->didCollapse(view, this);
        else
            d->didExpand(view, this);
    }
}

// The delegate is called after the frame and the fraction are in place, so it can read both from
// the pane. Animation steps pass notify as false and don't report their frames.
void KQSplitSubview::kqSetFrame(const QRect& frame, double fraction, bool notify) {
    KQSplitView* view = splitView();
    KQSplitViewDelegate* d =
        notify ? delegateFor(KQSplitViewDelegate::Message::ChangedFrameOfSubview) : nullptr;
    const bool tell = d && frame != previous_;
    if (view) view->setMustAdjust();
    applyGeometry(frame);
    fraction_ = fraction;
    if (tell) {
        d->changedFrameOfSubview(view, this, previous_, frame);
        previous_ = frame;
    } else {
        previous_ = QRect();
    }
}

// Keeps the pane's position and, unlike kqSetFrame(), tells the delegate nothing.
void KQSplitSubview::kqSetFrameSize(const QSize& size, double fraction) {
    if (KQSplitView* view = splitView()) view->setMustAdjust();
    applyGeometry(QRect(pos(), size));
    fraction_ = fraction;
}

// Finds this pane's running animation or, with create set, sets up a new one. While another pane
// is animated the answer is null, so that animation is left alone.
SplitAnimation* KQSplitSubview::kqAnimationData(bool create, bool resize) {
    SplitAnimation* current = SplitAnimation::current;
    if (current && current->animatedPane != this) return nullptr;
    KQSplitView* view = splitView();
    if (!create || !view) return current;
    // For a collapsed pane this is the size it will open to, so both directions get the same kind
    // of target and duration.
    const float full = dimension();
    double seconds = full * kSecondsPerPixel;
    if (KQSplitViewDelegate* d = delegateFor(KQSplitViewDelegate::Message::WillAnimateSubview))
        seconds = d->willAnimateSubview(view, this, full);
    // Written as a negation so that a NaN from the delegate also means no animation.
    if (!(seconds > kFrameTime)) {
        SplitAnimation::release();
        return nullptr;
    }
    SplitAnimation* animation = SplitAnimation::setUp(this, seconds);
    animation->fullDimension = full;
    animation->isCollapsing = !isCollapsed();
    animation->resizesContent = resize;
    // Stays on for the whole animation; kqStopAnimation() turns it off again.
    view->kqSetDragging(true);
    return animation;
}

void KQSplitSubview::kqStepAnimation() {
    SplitAnimation* animation = kqAnimationData(false, false);
    if (!animation) return;
    KQSplitView* view = splitView();
    if (!view) {
        kqStopAnimation();
        return;
    }
    const double start = animation->now();
    const double remaining = animation->endTime - start;
    QRect frame = geometry();
    if (remaining >= kFrameTime) {
        // The mean cost of the steps so far is taken off the time left, so the pane is set to
        // where it should be when this step is finished drawing. Before the first step is counted,
        // stepTime itself serves as the estimate.
        const double average =
            animation->stepCount ? animation->stepTime / animation->stepCount : animation->stepTime;
        // The part of the way still to go: with a full dimension of 300, a duration of 0.4, 0.11
        // left and steps of 0.01, it is about 75. A collapsing pane gets that size, an expanding
        // one 300 less it, about 225.
        float size = std::floor(static_cast<float>(animation->fullDimension *
                                                   (remaining - average) / animation->duration));
        // With 4 pixels or less to go, in either direction, the last step follows at once.
        if (size > 4.0f) {
            if (!animation->isCollapsing) size = animation->fullDimension - size;
            setExtent(frame, size);
            kqSetFrame(frame, 0.0, false);
            view->adjustSubviews();
            display();
            animation->stepTime += animation->now() - start;
            animation->stepCount += 1;
            return;
        }
    }
    // The last step: the pane ends collapsed, or open at exactly the dimension it started from.
    const float full = animation->fullDimension;
    if (animation->isCollapsing) {
        setExtent(frame, 0.0f);
        // The share comes from the dimension at the start, not from the few pixels left by now, so
        // the pane later re-opens at its old size.
        kqFinishCollapse(frame, full / view->kqDimensionWithoutDividers());
        return;
    }
    float savedMin = 0.0f;
    float savedMax = 0.0f;
    // kqFinishExpand() ends the animation and has the split view lay out. With both limits pinned
    // that layout can't move the pane off its full size, so the real limits go back only
    // afterwards.
    const float pinned = kqSetMinAndMaxTo(full, savedMin, savedMax);
    setExtent(frame, pinned);
    kqFinishExpand(frame, 0.0);
    minDimension_ = savedMin;
    maxDimension_ = savedMax;
}

bool KQSplitSubview::kqStopAnimation() {
    SplitAnimation* animation = SplitAnimation::current;
    // An animation of another pane is left running, and the answer is false.
    if (!animation || animation->animatedPane != this) return false;
    SplitAnimation::release();
    if (KQSplitView* view = splitView()) view->kqSetDragging(false);
    return true;
}

QWidget* KQSplitSubview::hitTest(const QPoint& pointInSplitView) {
    if (!geometry().contains(pointInSplitView)) return nullptr;
    KQSplitView* view = splitView();
    if (KQSplitViewDelegate* d = delegateFor(KQSplitViewDelegate::Message::DividerForPoint)) {
        // Only a divider between two visible panes can be dragged.
        const int answer = d->dividerForPoint(view, pointInSplitView, this);
        // With three subviews only the answers 0 and 1 name a divider; any other number leaves the
        // click to the widget under the point.
        if (answer >= 0 && answer < view->kqSubviews().size() - 1) {
            actDivider_ = answer;
            return this;
        }
    }
    // Clears an earlier claim, which would otherwise keep mousePressEvent() from moving the
    // window.
    actDivider_ = kNoDivider;
    QWidget* hit = childAt(mapFromParent(pointInSplitView));
    if (!hit) hit = this;
    canDragWindow_ = !isOpaqueWidget(hit);
    return hit;
}

void KQSplitSubview::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // A press that a child ignored arrives here too, so the widget under the pointer is looked up
    // again.
    QWidget* hit = childAt(event->position().toPoint());
    canDragWindow_ = !isOpaqueWidget(hit ? hit : this);
    KQSplitView* coupling = couplingSplitView();
    QWidget* top = window();
    const bool movable = top && top->property(kMovableByWindowBackground).toBool();
    // The window moves only if no divider is claimed, the spot is see-through, the window allows
    // it and the split view paints no background.
    if (actDivider_ == kNoDivider && canDragWindow_ && movable &&
        !(coupling && coupling->background().isValid())) {
        top->winId(); // the window needs its native handle to be moved
        requestSystemMove(top->windowHandle());
        event->accept();
        return;
    }
    // An ignored press goes on to the parent widget.
    event->ignore();
}

bool KQSplitSubview::requestSystemMove(QWindow* window) {
    return window && window->startSystemMove();
}

void KQSplitSubview::kqBeginDividerDrag(const QPointF& globalPos) {
    KQSplitView* view = splitView();
    if (!view) return;
    // Drag points are kept in the split view's coordinates, because the pane itself may move
    // during the drag.
    dragBase_ = view->mapFromGlobal(globalPos);
    QGuiApplication::setOverrideCursor(KQSplitView::dividerCursor(KQSplitView::DragCursor));
    // Records that one override cursor is pushed, so that it is popped exactly once, by
    // kqEndDividerDrag() or by the destructor.
    dragging_ = true;
    dragOrigin_ = view->kqDividerOrigin(actDivider_);
    view->kqSetDragging(true);
}

void KQSplitSubview::kqContinueDividerDrag(const QPointF& globalPos) {
    KQSplitView* view = splitView();
    if (!view || actDivider_ == kNoDivider) return;
    view->kqTrackMouseEvent(view->mapFromGlobal(globalPos), dragBase_, QPointF(), actDivider_);
    // The layout has to run before the divider's origin is read below, or the base point would
    // follow the old position.
    if (view->mustAdjust()) {
        view->kqSetMustClearFractions();
        view->display();
    }
    // The grab point follows the divider, so the next delta is measured from where it now is.
    const float origin = view->kqDividerOrigin(actDivider_);
    // If the pointer goes 50 pixels but the divider stops after 30, the base moves by 30 and the
    // other 20 still count in the next step.
    if (view->isHorizontal())
        dragBase_.ry() += origin - dragOrigin_;
    else
        dragBase_.rx() += origin - dragOrigin_;
    dragOrigin_ = origin;
}

void KQSplitSubview::kqEndDividerDrag() {
    if (KQSplitView* view = splitView()) view->kqSetDragging(false);
    // Without the check, a call with no drag begun would pop an override cursor that someone else
    // had set.
    if (dragging_) QGuiApplication::restoreOverrideCursor();
    dragging_ = false;
    actDivider_ = kNoDivider;
}

} // namespace vorn::widgets
