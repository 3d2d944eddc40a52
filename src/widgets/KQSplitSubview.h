#pragma once

#include "widgets/KQSplitViewDelegate.h"

#include <QRect>
#include <QString>
#include <QWidget>

class QDataStream;
class QVariantAnimation;
class QWindow;

namespace vorn::widgets {

class KQSplitView;
class SplitHitFilter;
struct SplitAnimation;
struct SplitPaneRecord;

// One pane of a KQSplitView: it carries the limits, the remembered share and the collapse state
// of one slot, collapses and expands at once or animated (one animation at a time in the whole
// process), does the arithmetic of a divider drag, can let a region of itself serve as a divider
// handle, and lets the window be dragged through its see-through parts. The pane knows its split
// view only as its parent widget: whatever it changes in the layout goes through that split view,
// and whatever it asks of the application goes to the split view's delegate.
//
// "Dimension" is the extent along the split view's axis (the height in a horizontal split view,
// the width otherwise; the width outside a split view).
class KQSplitSubview : public QWidget {
    Q_OBJECT

public:
    // The divider index of no divider.
    static constexpr int kNoDivider = 2147483647;
    // The top-level widget's property that makes its window movable by dragging its background.
    static constexpr const char* kMovableByWindowBackground = "movableByWindowBackground";

    enum Status { Expanding = -2, Collapsing = -1, Normal = 0, Collapsed = 1 };

    explicit KQSplitSubview(QWidget* parent = nullptr);
    ~KQSplitSubview() override;

    // The name by which the split view finds the pane; never null.
    QString identifier() const { return identifier_; }
    void setIdentifier(const QString& identifier);
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    // The class and frame, with the identifier in parentheses when there is one.
    virtual QString description() const;

    KQSplitView* splitView() const;
    // The split view whose look and drags this pane shares: its split view.
    virtual KQSplitView* couplingSplitView() const;
    // The last split view met walking up from the pane's own split view; null outside one.
    KQSplitView* outermostSplitView() const;
    bool splitViewIsHorizontal() const;
    virtual KQSplitView* asSplitView() { return nullptr; }
    virtual KQSplitView* coupledSplitView() const { return nullptr; }
    virtual bool isCoupled() const { return false; }
    virtual void setCoupled(bool) {}
    // The index among the split view's panes, hidden ones included; 0 outside a split view.
    int position() const;
    void setPosition(int position);
    int numberOfSubviews() const;

    float minDimension() const { return minDimension_; }
    float maxDimension() const { return maxDimension_; }
    // Whole pixels, the minimum at least 1, the maximum at least the minimum (a maximum below 1
    // means none).
    void setMinDimension(float minimum, float maximum);
    // The visible dimension; for a collapsed pane, the dimension it would get back on expanding.
    float dimension() const;
    void setDimension(float value);
    // One step of a divider drag: grows or shrinks the pane by delta, collapsing it past its
    // minimum when allowed and re-opening it past its threshold; answers the change made.
    float changeDimensionBy(float delta, bool mayCollapse, bool move);
    bool canShrink() const;
    bool canExpand() const;
    double fraction() const { return fraction_; }

    bool isCollapsed() const;
    int status() const;
    bool canCollapse() const;
    void setCanCollapse(bool can) { canCollapse_ = can; }
    float collapse();
    float expand();
    // Answer whether an animation was started; otherwise the change happened at once, or not at
    // all when the pane was not in the matching state.
    bool collapseWithAnimation(bool animate = true, bool resize = true);
    bool expandWithAnimation(bool animate = true, bool resize = true);
    static bool animating();
    // The clock of the running animation (null when none): each change of its current time is
    // one step, so the animation can also be paced from outside.
    static QVariantAnimation* runningAnimation();

    virtual bool isOpaque() const;
    void setVisible(bool visible) override;
    // Redraws; when the split view has a layout pending, the split view lays out and redraws.
    virtual void display();

    // Whether the pane, asked about a click at the point (its split view's coordinates), takes
    // the click itself as a divider drag: answers the pane then, else the widget under the point
    // (null outside the pane).
    QWidget* hitTest(const QPoint& pointInSplitView);
    int claimedDivider() const { return actDivider_; }

    // The pane's archive: its frame (a collapsed pane's with its last good size, moved far
    // right) and the fields "identifier", "tag", "minDimension", "maxDimension", "fraction" and
    // "canCollapse". decode() reads it into a new pane placed in its split view; it answers
    // false, with the stream's status set, on bad data.
    virtual void encode(QDataStream& out) const;
    virtual bool decode(QDataStream& in);

protected:
    // Asks the window system to move the window with the pointer; a test overrides it to see it
    // asked. Wayland gives a client no window position, so a window is never moved by hand.
    virtual bool requestSystemMove(QWindow* window);
    // Lays out the pane's own children from the size they were last laid out at, unless the
    // pane lies outside its limits (then they keep their layout).
    virtual void resizeSubviewsWithOldSize(const QSize& oldSize);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void childEvent(QChildEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

    // Axis helpers: the extent along the split view's axis and the other one.
    float extentOf(const QSize& size) const;
    void setExtent(QRect& rect, float extent) const;

    KQSplitViewDelegate* delegateFor(KQSplitViewDelegate::Message message) const;
    // Sets the frame and lays out the pane's own children at once, shown or not.
    void applyGeometry(const QRect& frame);
    bool kqClearResponder();
    float kqVisibleDimension() const;
    SplitPaneRecord kqRecord() const;
    void kqUpdateFromLayout(const QRect& frame, float dimension, double fraction, float total);
    float kqCollapse();
    float kqExpandAndSetToMinimum(bool toMinimum);
    void kqFinishCollapse(const QRect& frame, double fraction);
    void kqFinishExpand(const QRect& frame, double fraction);
    void kqSetFrame(const QRect& frame, double fraction, bool notify);
    void kqSetFrameSize(const QSize& size, double fraction);
    float kqSetMinAndMaxTo(float value, float& savedMin, float& savedMax);
    void kqSetHidden(bool hidden);
    SplitAnimation* kqAnimationData(bool create, bool resize);
    void kqStepAnimation();
    bool kqStopAnimation();
    // Divider drags claimed at hit testing, one event at a time.
    void kqBeginDividerDrag(const QPointF& windowPos);
    void kqContinueDividerDrag(const QPointF& windowPos);
    void kqEndDividerDrag();

private:
    friend class KQSplitView;
    friend class SplitHitFilter;
    friend struct SplitAnimation;

    void finish(const QRect& frame, double fraction, bool collapsed);

    QString identifier_;
    int tag_ = 0;
    float minDimension_ = 1.0f;
    float maxDimension_ = 1000000.0f;
    double fraction_ = 0.0;
    QRect previous_;
    QSize savedSize_;
    QSize laidOutSize_; // the size the last resize left the pane at
    int actDivider_ = kNoDivider;
    bool canDragWindow_ = false;
    bool canCollapse_ = false;
    bool notInLimits_ = false;
    bool dragging_ = false; // a claimed divider drag runs, with its cursor pushed
    QPointF dragBase_;
    float dragOrigin_ = 0.0f;
};

// True when the widget was hidden on purpose (a child of a parent not yet shown is not).
bool isExplicitlyHidden(const QWidget* widget);

} // namespace vorn::widgets
