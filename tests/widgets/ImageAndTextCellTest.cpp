#include "widgets/ImageAndTextCell.h"
#include "widgets/SmallSystemFont.h"

#include "WidgetPixels.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

using namespace vorn::widgets;
using namespace vorn::widgets::test;

namespace {

QPixmap solidIcon(QSize size, const QColor& color) {
    QPixmap pixmap(size);
    pixmap.fill(color);
    return pixmap;
}

struct ImageAndTextCellTest : ::testing::Test {
    QStandardItemModel model;
    QListView view;
    ImageAndTextCell cell;

    void SetUp() override {
        view.setModel(&model);
        view.setItemDelegate(&cell);
    }
    QStandardItem* add(const QString& text) {
        auto* item = new QStandardItem(text);
        model.appendRow(item);
        return item;
    }
    QStyleOptionViewItem optionFor(const QRect& rect) const {
        QStyleOptionViewItem option;
        option.initFrom(&view);
        option.widget = &view;
        option.rect = rect;
        option.decorationSize = QSize(16, 16);
        option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        return option;
    }
};

} // namespace

TEST_F(ImageAndTextCellTest, IsWiderThanAPlainCellByItsIconAndAMargin) {
    const QModelIndex bare = add(QStringLiteral("Photos"))->index();
    QStandardItem* withIcon = add(QStringLiteral("Photos"));
    withIcon->setIcon(solidIcon({16, 16}, Qt::red));
    QStyledItemDelegate plain;
    const QStyleOptionViewItem option = optionFor(QRect(0, 0, 200, 20));

    const QSize plainSize = plain.sizeHint(option, bare);
    EXPECT_EQ(cell.sizeHint(option, bare), plainSize + QSize(3, 0));
    EXPECT_EQ(cell.sizeHint(option, withIcon->index()).width(), plainSize.width() + 19);
}

TEST_F(ImageAndTextCellTest, CentresTheIconInTheRowAndMovesItDownByTheOffset) {
    // A 16 x 16 icon in a 20-pixel row: centred at 2, then moved by the offset.
    QStandardItem* item = add(QString());
    item->setIcon(solidIcon({16, 16}, Qt::red));
    const struct {
        qreal offset;
        int top;
    } cases[] = {{3.0, 5}, {0.0, 2}};
    for (const auto& c : cases) {
        cell.setImageOffset(c.offset);
        QImage image(100, 20, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        cell.paint(&painter, optionFor(QRect(0, 0, 100, 20)), item->index());
        painter.end();
        const QRect icon = boundsOf(image, Qt::red);
        EXPECT_EQ(icon.left(), 3) << c.offset;
        EXPECT_EQ(icon.top(), c.top) << c.offset;
        EXPECT_EQ(icon.width(), 16) << c.offset;
        EXPECT_EQ(icon.height(), std::min(16, 20 - c.top)) << c.offset;
    }
}

TEST_F(ImageAndTextCellTest, EditsOnlyTheNameOfATwoLineRowInItsTopHalf) {
    cell.setTwoLineMode(true);
    QStandardItem* item = add(QStringLiteral("Photos\nLast run: yesterday"));
    item->setIcon(solidIcon({16, 16}, Qt::red));
    view.resize(300, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QRect row = view.visualRect(item->index());

    view.edit(item->index());
    auto* editor = view.viewport()->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->text(), QStringLiteral("Photos"));
    EXPECT_EQ(editor->geometry(), QRect(row.x() + 19, row.y(), row.width() - 19, row.height() / 2));

    QTest::keyClick(editor, Qt::Key_Return); // the view commits once back in its event loop
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return !view.isPersistentEditorOpen(item->index()) &&
                   !view.viewport()->findChild<QLineEdit*>();
        },
        5000));
    EXPECT_EQ(item->text(), QStringLiteral("Photos"));
}

TEST_F(ImageAndTextCellTest, DrawsATwoLineRowAsTwoLinesCentredInTheRow) {
    cell.setTwoLineMode(true);
    const QPalette dark = darkPalette();
    view.setPalette(dark);
    add(QStringLiteral("Photos\nLast run: yesterday"));
    view.resize(300, 200);
    const QRect row = view.visualRect(model.index(0, 0));
    const QFontMetrics metrics(view.font());
    ASSERT_GT(row.height(), 2 * QFontMetrics(smallSystemFont(view.font())).height() - 2)
        << "room for both lines";

    const QImage image = renderWidget(*view.viewport());
    const QRect text = boundsOf(image, dark.color(QPalette::Active, QPalette::Text), 60);
    ASSERT_FALSE(text.isEmpty());
    EXPECT_GT(text.height(), metrics.height()) << "one line only";
    EXPECT_NEAR(text.center().y(), row.center().y(), 3);
}

TEST_F(ImageAndTextCellTest, DrawsTheSelectedRowOfTheFocusedViewInHighlightedText) {
    cell.setTwoLineMode(true);
    const QPalette dark = darkPalette();
    view.setPalette(dark);
    add(QStringLiteral("Photos\nLast run: yesterday"));
    add(QStringLiteral("Music\nNever run"));
    QLineEdit elsewhere;
    view.resize(300, 200);
    view.show();
    elsewhere.show();
    view.selectionModel()->select(model.index(0, 0), QItemSelectionModel::ClearAndSelect);

    const QColor selectedText = dark.color(QPalette::Active, QPalette::HighlightedText);
    const QColor plainText = dark.color(QPalette::Active, QPalette::Text);
    const QRect selectedRow = view.visualRect(model.index(0, 0));
    const QRect otherRow = view.visualRect(model.index(1, 0));
    for (bool focused : {true, false}) {
        QWidget& active = focused ? static_cast<QWidget&>(view) : elsewhere;
        active.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&active));
        active.setFocus();
        ASSERT_EQ(view.hasFocus(), focused);
        const QImage image = renderWidget(*view.viewport());
        EXPECT_EQ(countPixels(image, selectedRow, selectedText) > 0, focused) << focused;
        EXPECT_EQ(countPixels(image, selectedRow, plainText) > 0, !focused) << focused;
        EXPECT_GT(countPixels(image, otherRow, plainText), 0) << focused;
        EXPECT_EQ(countPixels(image, otherRow, selectedText), 0) << focused;
    }
}

// A row whose model names a palette role reads in that role of the view's own palette, whatever
// the application's palette is; the others in Text.
TEST_F(ImageAndTextCellTest, DrawsARowInThePaletteRoleItsModelNames) {
    const QPalette dark = darkPalette();
    view.setPalette(dark);
    QStandardItem* header = add(QStringLiteral("Scripts"));
    header->setData(int(QPalette::PlaceholderText), ImageAndTextCell::kTextColorRole);
    add(QStringLiteral("Photos"));
    view.resize(300, 200);
    for (bool twoLines : {false, true}) {
        SCOPED_TRACE(twoLines);
        cell.setTwoLineMode(twoLines);
        const QRect headerRect = view.visualRect(model.index(0, 0));
        const QRect otherRect = view.visualRect(model.index(1, 0));
        const QImage image = renderWidget(*view.viewport());
        const QImage headerRow = image.copy(headerRect);
        const QImage otherRow = image.copy(otherRect);
        const QColor dimmed = dark.color(QPalette::Active, QPalette::PlaceholderText);
        const QColor text = dark.color(QPalette::Active, QPalette::Text);
        EXPECT_FALSE(boundsOf(headerRow, dimmed, 30).isEmpty());
        EXPECT_TRUE(boundsOf(headerRow, text, 60).isEmpty());
        EXPECT_FALSE(boundsOf(otherRow, text, 30).isEmpty());
    }
}
