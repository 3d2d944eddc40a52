/*
 * Draws small shaded colour swatches and fills the label menu with them. The painting is done in
 * paintEvent(), and image() renders the same widget into a pixmap, so a swatch looks alike as a
 * widget and as a menu icon. setLabelSelectionMenuNames() makes a short-lived swatch for each
 * coloured entry and keeps just its picture.
 */
#include "editor/rules/LabelMenuSwatch.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QIcon>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

namespace vorn::editor {

namespace {

constexpr QSize kMenuSwatchSize(28, 14);
// How far the shading goes towards black below and white above.
constexpr double kShading = 0.1;

// Moves each channel the given share of the way to the other colour and keeps the alpha. With 0.1,
// a channel of 0.6 becomes 0.64 towards white and 0.54 towards black.
QColor blended(const QColor& color, const QColor& toward, double amount) {
    return QColor::fromRgbF(float(color.redF() + (toward.redF() - color.redF()) * amount),
                            float(color.greenF() + (toward.greenF() - color.greenF()) * amount),
                            float(color.blueF() + (toward.blueF() - color.blueF()) * amount),
                            color.alphaF());
}

} // namespace

LabelMenuSwatch::LabelMenuSwatch(QColor color, QSize size, QWidget* parent)
    : QWidget(parent), color_(color) {
    // Sets the size that image() uses for its pixmap, as no layout may ever do so.
    resize(size);
}

// Channels run from 0 to 65535, which maps to 1.0. The swatch has no parent, so the caller owns
// it.
LabelMenuSwatch* LabelMenuSwatch::fromRgb16(quint16 red, quint16 green, quint16 blue, QSize size) {
    return new LabelMenuSwatch(QColor::fromRgbF(red / 65535.0f, green / 65535.0f, blue / 65535.0f),
                               size);
}

void LabelMenuSwatch::setColor(const QColor& color) {
    color_ = color;
    update();
}

QPixmap LabelMenuSwatch::image() const {
    QPixmap pixmap(size());
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // render() is not const, hence the cast. Leaving out DrawWindowBackground keeps the pixmap
    // transparent wherever the swatch does not paint.
    const_cast<LabelMenuSwatch*>(this)->render(&painter, {}, {}, QWidget::DrawChildren);
    return pixmap;
}

void LabelMenuSwatch::paintEvent(QPaintEvent*) {
    if (color_.alphaF() <= 0) return;
    QPainter painter(this);
    QLinearGradient gradient(rect().bottomLeft(), rect().topLeft());
    gradient.setColorAt(0, blended(color_, Qt::black, kShading));
    gradient.setColorAt(1, blended(color_, Qt::white, kShading));
    painter.fillRect(rect(), gradient);
}

// Listed in menu order, not by tag. The tag is what a label criterion stores, so entries may be
// moved but not renumbered.
QList<LabelMenuEntry> labelMenuEntries() {
    const auto tr = [](const char* text) {
        return QCoreApplication::translate("CriterionView", text);
    };
    return {{0, tr("No label"), {}},
            {6, tr("Red"), QColor::fromRgbF(1.0f, 0.3451f, 0.3412f)},
            {7, tr("Orange"), QColor::fromRgbF(1.0f, 0.6745f, 0.2196f)},
            {5, tr("Yellow"), QColor::fromRgbF(0.9255f, 0.8863f, 0.2196f)},
            {2, tr("Green"), QColor::fromRgbF(0.6431f, 0.8824f, 0.2235f)},
            {4, tr("Blue"), QColor::fromRgbF(0.3137f, 0.6039f, 1.0f)},
            {3, tr("Purple"), QColor::fromRgbF(0.8f, 0.5059f, 0.8549f)},
            {1, tr("Gray"), QColor::fromRgbF(0.6588f, 0.6588f, 0.6588f)}};
}

void setLabelSelectionMenuNames(QComboBox& menu) {
    menu.clear();
    menu.setIconSize(kMenuSwatchSize);
    for (const LabelMenuEntry& entry : labelMenuEntries()) {
        // "No label" has an invalid colour and gets a title without an icon.
        if (!entry.color.isValid()) {
            menu.addItem(entry.title, entry.tag);
            continue;
        }
        const LabelMenuSwatch swatch(entry.color, kMenuSwatchSize);
        menu.addItem(QIcon(swatch.image()), entry.title, entry.tag);
    }
}

} // namespace vorn::editor
