#include "SplitViewFixtures.h"

#include <QPainter>

namespace vorn::widgets::test {

QImage paletteDivider(const QPalette& palette, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.color(QPalette::Dark));
    const qreal inset = size / 4.5;
    painter.drawEllipse(QRectF(inset, inset, size - 2 * inset, size - 2 * inset));
    return image;
}

KQSplitSubview* addPane(KQSplitView& view, int extent, float minimum, bool collapsible) {
    auto* pane = new KQSplitSubview;
    pane->resize(view.isHorizontal() ? QSize(view.width(), extent) : QSize(extent, view.height()));
    view.addSubview(pane);
    pane->setMinDimension(minimum, 0);
    pane->setCanCollapse(collapsible);
    return pane;
}

void setExtents(KQSplitView& view, const QList<int>& wanted) {
    const QList<KQSplitSubview*> panes = view.panes();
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
