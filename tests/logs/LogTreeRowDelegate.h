/*
 * Paints log tree rows in two passes over the same cell. The base class draws background, icon and
 * selection with the text blanked, and paint() then draws the name, event lines or counts on top.
 * It reads these from the index, since the style option no longer holds them.
 */
#pragma once

#include "app/base/AttributedText.h"
#include "logs/tree/LogTreeModel.h"
#include "widgets/SmallSystemFont.h"

#include <QPainter>
#include <QStyledItemDelegate>

namespace vorn::test {

// Draws the rows as the log window does: the name's event lines in the small font below it, and
// the counts column's pictures and numbers, over the row's background and icon.
class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // The base paint() calls this override, so without the clearing the style would draw the
        // whole name under the lines drawn below.
        option->text.clear();
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        QColor text = option.palette.color(QPalette::Text);
        // A foreground from the model wins over the palette's text colour, for names and counts
        // alike.
        if (const QVariant fg = index.data(Qt::ForegroundRole); fg.isValid())
            text = fg.value<QBrush>().color();
        if (index.column() == 1) {
            QPalette palette = option.palette;
            palette.setColor(QPalette::Text, text);
            const auto counts =
                index.data(logs::LogTreeModel::CountsRole).value<app::AttributedText>();
            const QSize size = counts.sizeHint();
            counts.paint(*painter,
                         QRect(option.rect.right() - size.width() - 4, option.rect.top(),
                               size.width(), option.rect.height()),
                         palette);
            return;
        }
        const QStringList lines = index.data().toString().split(u'\n');
        // With an icon the text starts 24 pixels in, otherwise 4.
        const int iconRoom = index.data(Qt::DecorationRole).value<QIcon>().isNull() ? 4 : 24;
        QRect line = option.rect.adjusted(iconRoom, 0, -2, 0);
        const QFont small = widgets::smallSystemFont(option.font);
        painter->save();
        painter->setPen(text);
        line.setHeight(17);
        painter->setFont(option.font);
        painter->drawText(line, Qt::AlignVCenter | Qt::AlignLeft, lines.first());
        painter->setFont(small);
        for (int i = 1; i < lines.size(); ++i) {
            // The first step clears the 17-pixel name line, later ones a small line. A 9-point
            // small font gives heights of 12, so lines start at 17, 29 and 41.
            line.translate(0, i == 1 ? 17 : line.height());
            line.setHeight(int(small.pointSizeF()) + 3);
            painter->drawText(line, Qt::AlignTop | Qt::AlignLeft,
                              QFontMetrics(small).elidedText(lines[i], Qt::ElideRight,
                                                             line.width()));
        }
        painter->restore();
    }
};

} // namespace vorn::test
