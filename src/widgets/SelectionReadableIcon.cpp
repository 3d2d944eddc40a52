/*
 * Wraps an icon in an engine that hands requests on to it, but for Selected fetches the Normal
 * image and recolours its gray pixels. Painting into a painter and handing out a pixmap both go
 * through the one recolouring function, so the two agree. The palette is read at each such call,
 * so a changed palette takes effect at the next drawing.
 */
#include "widgets/SelectionReadableIcon.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPalette>

namespace vorn::widgets {

namespace {

// Below this saturation a pixel belongs to the glyph's gray ink, not to a colour of its own.
constexpr float kGraySaturation = 0.2f;

QPixmap readableOnHighlight(const QPixmap& normal) {
    if (normal.isNull()) return normal;
    // Format_ARGB32 is not premultiplied: a half-transparent pixel gives its true colour, and the
    // ink can be stored beside the old alpha as it is.
    QImage image = normal.toImage().convertToFormat(QImage::Format_ARGB32);
    const QColor ink = QGuiApplication::palette().color(QPalette::HighlightedText);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = QColor::fromRgba(line[x]);
            // HSV saturation is (max - min) / max: (200, 180, 180) has 0.1 and is repainted, (200,
            // 100, 100) has 0.5 and stays. Black and white count as 0.
            if (pixel.alpha() == 0 || pixel.hsvSaturationF() >= kGraySaturation) continue;
            // Keeping the pixel's alpha keeps the glyph's smooth edges.
            line[x] = qRgba(ink.red(), ink.green(), ink.blue(), pixel.alpha());
        }
    }
    QPixmap readable = QPixmap::fromImage(image);
    readable.setDevicePixelRatio(normal.devicePixelRatio());
    return readable;
}

class SelectionReadableIconEngine : public QIconEngine {
public:
    explicit SelectionReadableIconEngine(QIcon base) : base_(std::move(base)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        if (mode != QIcon::Selected) {
            base_.paint(painter, rect, Qt::AlignCenter, mode, state);
            return;
        }
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QPixmap image =
            readableOnHighlight(base_.pixmap(rect.size(), ratio, QIcon::Normal, state));
        const QSizeF size = image.deviceIndependentSize();
        // The image may come smaller than the rectangle: 16 wide in 20 starts 2 in.
        const QPointF at(rect.x() + (rect.width() - size.width()) / 2.0,
                         rect.y() + (rect.height() - size.height()) / 2.0);
        // The target is in logical units, the source in the image's own pixels, which differ when
        // the ratio isn't 1.
        painter->drawPixmap(QRectF(at, size), image, QRectF(image.rect()));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        if (mode != QIcon::Selected) return base_.pixmap(size, 1.0, mode, state);
        return readableOnHighlight(base_.pixmap(size, 1.0, QIcon::Normal, state));
    }

    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return base_.actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return base_.availableSizes(mode, state);
    }
    QString iconName() override { return base_.name(); }
    bool isNull() override { return base_.isNull(); }
    QString key() const override { return QStringLiteral("SelectionReadableIconEngine"); }
    QIconEngine* clone() const override { return new SelectionReadableIconEngine(base_); }

private:
    QIcon base_;
};

} // namespace

QIcon selectionReadableIcon(const QIcon& icon) {
    if (icon.isNull()) return icon;
    // The QIcon takes ownership of the engine.
    return QIcon(new SelectionReadableIconEngine(icon));
}

} // namespace vorn::widgets
