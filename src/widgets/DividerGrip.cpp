#include "widgets/DividerGrip.h"

#include "widgets/KQSplitView.h"

#include <QEvent>
#include <QPainter>

namespace vorn::widgets {

namespace {

// Draws the split view's grip again when its palette changes (a switch to a dark scheme).
class GripRepainter : public QObject {
public:
    GripRepainter(KQSplitView& view, int thickness) : QObject(&view), thickness_(thickness) {
        view.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::PaletteChange) {
            auto* view = static_cast<KQSplitView*>(watched);
            view->setDivider(dividerGrip(view->palette(), thickness_));
        }
        return false;
    }

private:
    int thickness_;
};

} // namespace

QImage dividerGrip(const QPalette& palette, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The text colour, faded: it stands out from the window in a light and a dark scheme.
    QColor grip = palette.color(QPalette::WindowText);
    grip.setAlphaF(0.45f);
    painter.setBrush(grip);
    const qreal inset = size / 4.5;
    painter.drawEllipse(QRectF(inset, inset, size - 2 * inset, size - 2 * inset));
    return image;
}

void giveDividerGrip(KQSplitView& view, int thickness) {
    view.setDivider(dividerGrip(view.palette(), thickness));
    view.setDividerThickness(float(thickness));
    new GripRepainter(view, thickness);
}

} // namespace vorn::widgets
