#include "widgets/ImageAndTextCell.h"

#include "widgets/SmallSystemFont.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QMetaProperty>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace vorn::widgets {

namespace {

constexpr int kImageMargin = 3;

bool hasImage(const QStyleOptionViewItem& option) {
    return option.features & QStyleOptionViewItem::HasDecoration;
}

// The part of the cell left of its text: the icon and its margin, or the margin alone.
int slotWidth(const QStyleOptionViewItem& option) {
    return hasImage(option) ? option.decorationSize.width() + kImageMargin : kImageMargin;
}

QStyle* styleOf(const QStyleOptionViewItem& option) {
    return option.widget ? option.widget->style() : QApplication::style();
}

void dropImage(QStyleOptionViewItem& option) {
    option.features &= ~QStyleOptionViewItem::HasDecoration;
    option.icon = QIcon();
    option.decorationSize = QSize();
}

// The lines of a row's text. The delegate's display text has its "\n" turned into line
// separators.
QStringList linesOf(QString text) {
    return text.replace(QChar::LineSeparator, QLatin1Char('\n')).split(QLatin1Char('\n'));
}

// The text colour the row's model names, from the view's palette in every group.
void useTextColorOf(QStyleOptionViewItem& option, const QModelIndex& index) {
    const QVariant role = index.data(ImageAndTextCell::kTextColorRole);
    if (!role.isValid()) return;
    const auto colorRole = QPalette::ColorRole(role.toInt());
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        option.palette.setBrush(group, QPalette::Text, option.palette.brush(group, colorRole));
}

QPalette::ColorGroup colorGroupOf(const QStyleOptionViewItem& option) {
    if (!(option.state & QStyle::State_Enabled)) return QPalette::Disabled;
    return (option.state & QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
}

} // namespace

ImageAndTextCell::ImageAndTextCell(QObject* parent) : QStyledItemDelegate(parent) {}

void ImageAndTextCell::setTwoLineMode(bool twoLineMode) {
    twoLineMode_ = twoLineMode;
}

void ImageAndTextCell::setImageOffset(qreal offset) {
    offset_ = offset;
}

void ImageAndTextCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    useTextColorOf(opt, index);
    QStyle* style = styleOf(opt);
    const bool image = hasImage(opt);

    painter->save();
    // The row's background and selection run under the icon too.
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, opt.widget);
    QRect textFrame = opt.rect;
    if (image) {
        const QRect slot(opt.rect.x(), opt.rect.y(), slotWidth(opt), opt.rect.height());
        textFrame.setLeft(slot.right() + 1);
        // The mode the style would draw the icon in, so that a selected row gets its icon's
        // Selected image.
        const QIcon::Mode mode = !(opt.state & QStyle::State_Enabled)   ? QIcon::Disabled
                                 : (opt.state & QStyle::State_Selected) ? QIcon::Selected
                                                                        : QIcon::Normal;
        const QPixmap pixmap =
            opt.icon.pixmap(opt.decorationSize, painter->device()->devicePixelRatioF(), mode);
        const QSizeF imageSize = pixmap.deviceIndependentSize();
        // Centred in the row, then moved down by the offset.
        const QPointF at(slot.x() + kImageMargin,
                         slot.y() + offset_ +
                             std::ceil((slot.height() - opt.decorationSize.height()) / 2.0));
        painter->drawPixmap(QRectF(at, imageSize), pixmap, QRectF(pixmap.rect()));
    }

    dropImage(opt);
    opt.rect = textFrame;
    if (twoLineMode_)
        drawTwoLineText(painter, opt, textFrame, image);
    else
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
    painter->restore();
}

void ImageAndTextCell::drawTwoLineText(QPainter* painter, const QStyleOptionViewItem& option,
                                       const QRect& frame, bool hasImage) const {
    const QFont font = smallSystemFont(option.font);
    const QFontMetricsF metrics(font, painter->device());
    const QStringList lines = linesOf(option.text);
    qreal textWidth = 0;
    for (const QString& line : lines)
        textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
    const qreal textHeight = metrics.lineSpacing() * lines.size();

    qreal x = frame.x() + (hasImage ? 2.0 : 0.0);
    if (option.displayAlignment & Qt::AlignHCenter) x += frame.width() * 0.5 - textWidth * 0.5;
    const qreal y = frame.y() + (frame.height() - textHeight) * 0.5;

    // The selected row of the focused view reads in the selection's text colour, shortened in
    // the middle; elsewhere the row's own text colour, as the model gives it.
    const bool focusedSelection =
        (option.state & QStyle::State_Selected) && option.widget && option.widget->hasFocus();
    const QPalette::ColorGroup group = colorGroupOf(option);
    painter->setPen(
        option.palette.color(group, focusedSelection ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(font);
    painter->setClipRect(frame, Qt::IntersectClip);
    const qreal room = frame.x() + frame.width() - x;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line =
            focusedSelection ? metrics.elidedText(lines[i], Qt::ElideMiddle, room) : lines[i];
        painter->drawText(QPointF(x, y + metrics.lineSpacing() * qreal(i) + metrics.ascent()),
                          line);
    }
}

QSize ImageAndTextCell::sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const int extra = slotWidth(opt);
    dropImage(opt);
    if (twoLineMode_) {
        opt.font = smallSystemFont(opt.font);
        opt.fontMetrics = QFontMetrics(opt.font);
    }
    QSize size = styleOf(opt)->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), opt.widget);
    size.rwidth() += extra;
    if (twoLineMode_) {
        // Room for every line, with the margin the style gives a single one.
        const QFontMetricsF metrics(opt.font);
        const int lines = int(linesOf(opt.text).size());
        const int margin = std::max(0, size.height() - int(std::ceil(metrics.height())));
        size.setHeight(
            std::max(size.height(), int(std::ceil(metrics.lineSpacing() * lines)) + margin));
    }
    return size;
}

void ImageAndTextCell::setEditorData(QWidget* editor, const QModelIndex& index) const {
    QStyledItemDelegate::setEditorData(editor, index);
    // Only the name is edited: a status line after it is not part of what the user names.
    const QVariant value = index.data(Qt::EditRole);
    if (value.typeId() != QMetaType::QString) return;
    const QMetaProperty property = editor->metaObject()->userProperty();
    if (property.isValid())
        property.write(editor, value.toString().section(QLatin1Char('\n'), 0, 0));
}

void ImageAndTextCell::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    QRect area = opt.rect.adjusted(slotWidth(opt), 0, 0, 0);
    // The name is the first line: its field covers the top half of a two-line row.
    if (twoLineMode_) area.setHeight(area.height() / 2);
    editor->setGeometry(area);
}

} // namespace vorn::widgets
