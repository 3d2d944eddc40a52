#pragma once

#include "widgets/KQSplitSubview.h"

#include <QColor>
#include <QCursor>
#include <QImage>
#include <QList>
#include <QVariantList>

#include <vector>

class QSettings;

namespace vorn::widgets {

// Lays out its panes (KQSplitSubview) side by side (a vertical split view, the default) or one
// above the other (horizontal), with dividers of one thickness between them that may carry an
// image. Each pane keeps its share as whole pixels plus a remainder, so that repeated resizes
// don't make panes creep; limits are honoured, panes collapse and re-open. A split view is itself
// a pane, so it nests in another split view: a nested one is always perpendicular to its parent
// and, when coupled (the default), takes the parent's divider image and background and drags
// with it where their dividers cross.
//
// Any change to the layout only marks it pending; it runs before the view is next drawn, when
// the view is resized, or at once from display() and adjustSubviews().
class SplitCursorZone;

class KQSplitView : public KQSplitSubview {
    Q_OBJECT

public:
    // The cursors shown over dividers: a horizontal split view's, a vertical one's, where a
    // divider crosses a coupled nested split view's, and during a drag.
    enum CursorCode { HorizontalDividerCursor = 0, VerticalDividerCursor, CrossingCursor, DragCursor };

    explicit KQSplitView(QWidget* parent = nullptr);
    // With that many new panes.
    KQSplitView(int paneCount, QWidget* parent);
    ~KQSplitView() override;

    // Adds a pane, or wraps any other widget in a new pane that it fills; answers the pane.
    KQSplitSubview* addSubview(QWidget* view);
    // The same, taking that position among the panes (appended when there is none there).
    KQSplitSubview* addSubview(QWidget* view, int position);
    // The same, just below (in stacking order) another widget of the split view.
    KQSplitSubview* addSubviewBelow(QWidget* view, QWidget* sibling);

    // All panes in order, hidden ones included.
    QList<KQSplitSubview*> panes() const;
    KQSplitSubview* subviewAtPosition(int position) const;
    KQSplitSubview* subviewWithIdentifier(const QString& identifier) const;

    // Not owned; it must outlive the split view or be unset first.
    KQSplitViewDelegate* delegate() const { return delegate_; }
    void setDelegate(KQSplitViewDelegate* delegate) { delegate_ = delegate; }

    bool isHorizontal() const;
    bool isVertical() const { return !isHorizontal(); }
    void setVertical(bool vertical);

    QImage divider() const;
    void setDivider(const QImage& image);
    float dividerThickness() const;
    void setDividerThickness(float thickness);
    // Null (invalid) when there is none.
    QColor background() const;
    void setBackground(const QColor& colour);
    bool isOpaque() const override;

    void setCoupled(bool coupled) override;
    bool isCoupled() const override;
    KQSplitView* couplingSplitView() const override;
    KQSplitView* coupledSplitView() const override;
    KQSplitView* asSplitView() override { return this; }

    void setMustAdjust();
    bool mustAdjust() const { return mustAdjust_; }
    bool isDragging() const { return isDragging_; }
    bool isInScrollView() const { return isInScrollView_; }

    void adjustSubviews();
    // Lays out trying to keep that pane's dimension (a collapsed pane counts as none).
    void adjustSubviewsExcepting(KQSplitSubview* pane);
    void display() override;

    // A divider's rectangle (in the widget's coordinates when one is given); empty when there is
    // no such divider. Dividers are counted between the visible panes.
    QRect dividerRect(int index, const QWidget* relativeTo = nullptr) const;
    int dividerCount() const { return static_cast<int>(dividers_.size()); }

    // Saved state: one string per split view, "<count> <value>..." with each pane's share (its
    // remembered one, negative, when collapsed; an "H" after a hidden pane's), kept in the
    // settings the application hands over under "KQSplitView <H|V> <autosave name>". A split view
    // restores its state on the event-loop turn after it is first shown, and saves it after every
    // layout but those of a drag.
    static void setStateSettings(QSettings* settings); // not owned; null: nothing is kept
    static QSettings* stateSettings();
    static QString defaultsKeyForName(const QString& name, bool horizontal);
    static void removeStateUsingName(const QString& name);
    QString autosaveName() const { return autosaveName_; }
    // Nested split views are named "<name>[<index>]" when recursive.
    void setAutosaveName(const QString& name, bool recursively);
    bool saveState(bool recursive);
    bool restoreState(bool recursive);
    QString stringWithSavedState() const;
    bool setStateFromString(const QString& state);
    // The state string, then per pane the nested split view's own array or a null variant.
    QVariantList arrayWithStates() const;
    bool setStatesFromArray(const QVariantList& states);
    QString description() const override;

    // The archive adds to the pane's the split view's look and orientation ("isCoupled", the
    // name, the divider image, the background colour, "dividerThickness", "isHorizontal") and
    // its panes, nested split views with everything in them.
    void encode(QDataStream& out) const override;
    bool decode(QDataStream& in) override;

    // The cursor of a code: the one set for it, else Qt's default; the widget's own cursor for
    // any other code. Setting a code outside the table changes nothing.
    static QCursor dividerCursor(int code);
    static void setDividerCursor(int code, const QCursor& cursor);

    // Draws one divider: the background behind it when it lies between panes, then the image
    // centred or where the delegate puts it.
    virtual void drawDivider(QPainter& painter, const QImage& image, const QRect& rect,
                             KQSplitSubview* leading, KQSplitSubview* trailing);

signals:
    // The state kept from an earlier launch is about to be put back after the first showing
    // (a pane that may collapse only at times is let collapse here to come back as kept) ...
    void restoringStateAfterShowing();
    // ... and was put back (or there was none), the panes laid out at the split view's size:
    // what must hold whatever the kept state said is applied again here.
    void stateRestoredAfterShowing();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void childEvent(QChildEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // A resize of the split view itself: its panes are laid out again.
    void resizeSubviewsWithOldSize(const QSize& oldSize) override;

    QList<KQSplitSubview*> kqSubviews() const; // the visible panes
    int kqNumberOfSubviews() const;
    float kqDividerThickness() const { return dividerThickness_; }
    float kqDimensionWithoutDividers() const;
    float kqDividerOrigin(int index) const;
    void kqSetMustClearFractions() { mustClearFractions_ = true; }
    void kqSetDragging(bool dragging);
    void kqAdjustOutermostIfNeeded();
    void kqAdjustSubviewsExcepting(KQSplitSubview* excepted);
    void kqDrawDividersIn(QPainter& painter, KQSplitView* parent, const QRect& rect, float t);
    // One step of a drag of the divider (split view coordinates).
    void kqTrackMouseEvent(const QPointF& location, const QPointF& from, const QPointF& base,
                           int divider);
    int kqDividerHitBy(const QPointF& point, const QWidget* from, float thickness) const;
    void kqTryToShortenLeading(KQSplitSubview* pane, int divider, KQSplitSubview* trailing,
                               float delta, bool always);
    void kqTryToShortenTrailing(KQSplitSubview* pane, int divider, KQSplitSubview* leading,
                                float delta, bool always);
    void kqTryToExpandLeading(KQSplitSubview* leading, int divider, KQSplitSubview* trailing,
                              float delta);
    void kqTryToExpandTrailing(KQSplitSubview* trailing, KQSplitSubview* leading, float delta);
    bool kqShouldResizeWindow(int divider, bool willGrow);

private:
    friend class KQSplitSubview;

    KQSplitView* parentSplitView() const;
    // The split view's own delegate when it answers the message (a pane asks its parent's).
    KQSplitViewDelegate* ownDelegateFor(KQSplitViewDelegate::Message message) const;
    // What every layout ends with once the panes are placed.
    void afterLayout();
    void resetCursorZones();
    // Where this split view's dividers, drawn on across a parent's divider, cross it.
    QList<QRect> crossingRects(const KQSplitView* parent, const QRect& dividerRect,
                               float t) const;
    // The divider containing the point; -1 when none.
    int dividerAt(const QPoint& point) const;
    void addCrossingZones(KQSplitView* parent, const QRect& dividerRect, float thickness,
                          QList<QPair<QRect, int>>& zones) const;
    // The room the window (or the scroll area's document the split view lies in) has to grow,
    // or to shrink, along the axis; and the change itself.
    QWidget* documentView() const;
    float windowGrowthRoom() const;
    float windowShrinkRoom() const;
    void resizeWindowBy(float change);
    float axisOf(const QPointF& point) const;
    KQSplitView* layoutRoot();
    void restoreOnceInPlace();

    // A divider drag started on the split view itself.
    struct Crossing {
        KQSplitView* view;
        int divider;
        float offset;
        QPointF start;
    };
    int dragDivider_ = -1;
    float grabOffset_ = 0.0f;
    QPointF dragStart_;
    QList<Crossing> crossings_;
    QList<SplitCursorZone*> zones_;
    float axisExtent(const QSize& size) const;
    void requestLayout();
    void updateScrollViewFlag();
    KQSplitSubview* wrap(QWidget* view);

    KQSplitViewDelegate* delegate_ = nullptr;
    QString autosaveName_;
    QColor background_;
    QImage divider_;
    std::vector<QRect> dividers_;
    float dividerThickness_ = 0.0f;
    bool mustAdjust_ = false;
    bool mustClearFractions_ = false;
    bool isHorizontal_ = false;
    bool canSaveState_ = false;
    bool restorePending_ = false;
    bool isCoupled_ = true;
    bool isAdjusting_ = false;
    bool isDragging_ = false;
    bool isInScrollView_ = false;
};

} // namespace vorn::widgets
