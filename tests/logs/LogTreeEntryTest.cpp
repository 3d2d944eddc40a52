/*
 * Checks a log entry and the cell that holds one, with no log behind them: a fresh entry's
 * defaults and its answer to a filter, then a copied cell's contents and its drawing, measured
 * against a stock Qt delegate.
 */
#include "logs/reader/LogEntry.h"
#include "logs/tree/LogViewCell.h"

#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>

#include <gtest/gtest.h>

using namespace vorn;

TEST(LogTreeEntry, AnEntryShowsUntilToldOtherwiseAndAnyFilterOnlyAsksIt) {
    logs::LogEntry entry;
    EXPECT_TRUE(entry.matchesFiltering);
    EXPECT_FALSE(entry.hasMenu());
    EXPECT_EQ(entry.line1Text(), QStringLiteral("Line 1"));
    EXPECT_EQ(entry.line2Text(), QStringLiteral("Line 2"));
    // The flags have no say here: with none, some or all bits set the answer is that of
    // matchesFiltering, which is turned off below with every bit still set.
    for (std::uint16_t flags : {std::uint16_t(0), std::uint16_t(0x1F8), std::uint16_t(0xFFFF)})
        EXPECT_TRUE(entry.filterWithFlags(flags)) << flags;
    entry.matchesFiltering = false;
    EXPECT_FALSE(entry.filterWithFlags(0xFFFF));
}

TEST(LogTreeEntry, ACellCopiesItsEntryAndSelectionAndDrawsAsAPlainTextCell) {
    logs::LogEntry entry;
    logs::LogViewCell cell;
    cell.setLogEntry(&entry);
    cell.setSelected(true);
    std::unique_ptr<logs::LogViewCell> copy(cell.copy());
    EXPECT_EQ(copy->logEntry(), &entry);
    EXPECT_TRUE(copy->isSelected());

    QStandardItemModel model;
    model.appendRow(new QStandardItem(QStringLiteral("A line of the log")));
    const QModelIndex index = model.index(0, 0);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 200, 20);
    QStyledItemDelegate plain;
    EXPECT_EQ(copy->sizeHint(option, index), plain.sizeHint(option, index));
    // Both pictures start from the same size, white ground and option, so a differing pixel can
    // only come from the delegate.
    const auto drawn = [&](const QStyledItemDelegate& delegate) {
        QImage image(200, 20, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        delegate.paint(&painter, option, index);
        return image;
    };
    EXPECT_EQ(drawn(*copy), drawn(plain));
}
