/*
 * Draws a text field and a table cell delegate into images and judges them by where the text's
 * pixels land, not by any geometry the widgets report. The field cases reduce an image to the
 * bounding rectangle of its ink and compare it with another such rectangle or with the middle of
 * the widget. The delegate case takes one picture of a table, cuts each row's cell out of it and
 * measures the text inside.
 */
#include "widgets/CenteredTextField.h"
#include "widgets/VerticallyCenteredTextCell.h"

#include "WidgetPixels.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>

#include <gtest/gtest.h>

using namespace vorn::widgets;
using namespace vorn::widgets::test;

namespace {

QImage fieldShowing(const QString& text, int height) {
    CenteredTextField field;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(14);
    field.setFont(font);
    field.setAlignment(Qt::AlignHCenter);
    field.setText(text);
    field.resize(200, height);
    return renderWidget(field);
}

// Where the text is drawn: the pixels that stand out from the field's background.
QRect inkOf(const QImage& image) {
    // A null rectangle united with a pixel gives that pixel, so the result grows from nothing and
    // stays null for an image without ink. The pixel at (0, 0) stands for the background, so the
    // text must not reach that corner.
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!near(image.pixelColor(x, y), image.pixelColor(0, 0), 40)) ink |= QRect(x, y, 1, 1);
    return ink;
}

} // namespace

TEST(CenteredTextField, ATextTallerThanTheFieldShowsItsMiddle) {
    // Moved up by half the excess, three lines in a field one line high show the second line
    // where a single line would stand.
    const int lineHeight = QFontMetrics(QFont(QStringLiteral("DejaVu Sans"), 14)).height();
    const QRect single = inkOf(fieldShowing(QStringLiteral("Middle"), lineHeight));
    const QRect three = inkOf(fieldShowing(QStringLiteral("Top\nMiddle\nBottom"), lineHeight));
    ASSERT_FALSE(single.isEmpty());
    // With three lines of height h in a field of height h the excess is 2h, so the text moves up
    // by h and the second line fills the field. Any visible part of the first or third line would
    // stretch these bounds.
    EXPECT_NEAR(three.left(), single.left(), 1);
    EXPECT_NEAR(three.right(), single.right(), 1);
    EXPECT_NEAR(three.top(), single.top(), 1);
    EXPECT_NEAR(three.bottom(), single.bottom(), 1);

    // In a tall field the text stands in the middle.
    const QRect tall = inkOf(fieldShowing(QStringLiteral("Middle"), 120));
    EXPECT_NEAR(tall.center().y(), 60, 3);
    EXPECT_NEAR(tall.center().x(), 100, 3);
}

TEST(VerticallyCenteredTextCell, CentresTheTextWhateverAlignmentTheModelAsks) {
    const QPalette dark = darkPalette();
    QStandardItemModel model;
    // The rows differ only in their vertical alignment, so a delegate that followed the model
    // would put the text of the first two away from the middle.
    for (Qt::Alignment alignment : {Qt::AlignTop, Qt::AlignBottom, Qt::AlignVCenter}) {
        auto* item = new QStandardItem(QStringLiteral("Modified"));
        item->setTextAlignment(Qt::AlignLeft | alignment);
        model.appendRow(item);
    }
    VerticallyCenteredTextCell cell;
    // Declared after the model and the delegate, and so destroyed before them: the table owns
    // neither.
    QTableView table;
    table.setPalette(dark);
    table.setModel(&model);
    table.setItemDelegate(&cell);
    table.setShowGrid(false);
    table.verticalHeader()->setDefaultSectionSize(40);
    table.resize(300, 200);

    const QImage image = renderWidget(*table.viewport());
    for (int row = 0; row < model.rowCount(); ++row) {
        // visualRect() answers in viewport coordinates, and it is the viewport that was drawn, so
        // the rectangle can cut the image without an offset.
        const QRect cellRect = table.visualRect(model.index(row, 0));
        const QImage cellImage = image.copy(cellRect);
        const QRect text = boundsOf(cellImage, dark.color(QPalette::Text), 60);
        ASSERT_FALSE(text.isEmpty()) << row;
        EXPECT_NEAR(text.center().y(), cellRect.height() / 2, 3) << row;
    }
}
