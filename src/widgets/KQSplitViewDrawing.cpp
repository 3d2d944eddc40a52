/*
 * Paints the dividers between the visible panes: a background fill, then the divider image. Where
 * a neighbour is a coupled split view, paintEvent() draws the fill alone and lets the neighbour's
 * kqDrawDividersIn() have this view's image drawn at each crossing. crossingRects() finds those
 * places, for the painting here and for the cursor zones alike.
 */
#include "widgets/KQSplitView.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace vorn::widgets {

void KQSplitView::paintEvent(QPaintEvent* event) {
    KQSplitSubview::paintEvent(event);
    const QList<KQSplitSubview*> visible = kqSubviews();
    if (dividers_.empty() || visible.size() < 2) return;
    QPainter painter(this);
    const QImage image = divider();
    const float thickness = dividerThickness();
    for (int i = 0; i < dividerCount() && i + 1 < visible.size(); ++i) {
        const QRect rect = dividers_[static_cast<size_t>(i)];
        if (!event->region().intersects(rect)) continue;
        KQSplitSubview* leading = visible[i];
        KQSplitSubview* trailing = visible[i + 1];
        // Without an image, or next to a collapsed pane, there is no crossing to draw and the
        // divider is painted the plain way.
        KQSplitView* coupledLeading = image.isNull() || leading->isCollapsed()
                                          ? nullptr
                                          : leading->coupledSplitView();
        KQSplitView* coupledTrailing = image.isNull() || trailing->isCollapsed()
                                           ? nullptr
                                           : trailing->coupledSplitView();
        // Where a coupled neighbour meets the divider, its own dividers continue across it.
        const bool plain = !coupledLeading && !coupledTrailing;
        // The null image holds back only the centred picture; the background is filled in either
        // case.
        drawDivider(painter, plain ? image : QImage(), rect, leading, trailing);
        if (coupledLeading) coupledLeading->kqDrawDividersIn(painter, this, rect, thickness);
        if (coupledTrailing) coupledTrailing->kqDrawDividersIn(painter, this, rect, thickness);
    }
}

void KQSplitView::drawDivider(QPainter& painter, const QImage& image, const QRect& rect,
                              KQSplitSubview* leading, KQSplitSubview* trailing) {
    const QColor colour = background();
    // Crossings come with neither neighbour, so they add the image without filling again what
    // paintEvent() has already filled.
    if ((leading || trailing) && colour.isValid()) painter.fillRect(rect, colour);
    QRect imageRect;
    if (!image.isNull()) {
        const auto centred = [](int origin, int outer, int inner) {
            // floor rounds downwards for images larger than the divider too: origin 0, outer 5 and
            // inner 8 give -1.5 and so -2, where a bare cast would give -1.
            return static_cast<int>(std::floor(origin + (outer - inner) * 0.5));
        };
        imageRect = QRect(centred(rect.x(), rect.width(), image.width()),
                          centred(rect.y(), rect.height(), image.height()), image.width(),
                          image.height());
    }
    // The delegate is asked even without an image, then with an empty proposal. An empty answer
    // suppresses the image.
    if (KQSplitViewDelegate* d = ownDelegateFor(KQSplitViewDelegate::Message::WillDrawDivider))
        imageRect = d->willDrawDivider(this, rect, leading, trailing, imageRect);
    if (!imageRect.isEmpty() && !image.isNull()) painter.drawImage(imageRect, image);
}

void KQSplitView::kqDrawDividersIn(QPainter& painter, KQSplitView* parent, const QRect& rect,
                                   float t) {
    if (kqSubviews().size() < 2) return;
    // The rectangles are in the parent's coordinates and the painter works on the parent, so the
    // parent does the drawing, with its own image.
    for (const QRect& r : crossingRects(parent, rect, t))
        parent->drawDivider(painter, parent->divider(), r, nullptr, nullptr);
}

// With t = 9, a nested horizontal divider at (0, 50) of 200 x 9 in parent coordinates widens to x
// -9 through 208. Cut with a parent divider at (200, 0) of 9 x 300, it leaves the crossing (200,
// 50) of 9 x 9.
QList<QRect> KQSplitView::crossingRects(const KQSplitView* parent, const QRect& dividerRect,
                                        float t) const {
    QList<QRect> found;
    const int widen = static_cast<int>(t);
    for (const QRect& own : dividers_) {
        QRect r(mapTo(parent, own.topLeft()), own.size());
        // Widened along the divider's length, so that it reaches across the parent's divider.
        r = isHorizontal() ? r.adjusted(-widen, 0, widen, 0) : r.adjusted(0, -widen, 0, widen);
        r = r.intersected(dividerRect);
        if (!r.isEmpty()) found.append(r);
    }
    return found;
}

} // namespace vorn::widgets
