/*
 * Checks an icon wrapper that recolours the gray parts of an icon for selected rows. A small
 * hand-made glyph goes through selectionReadableIcon, first with its Selected and Normal pixmaps
 * read pixel by pixel, then inside a list view drawn by ImageAndTextCell. The expected ink comes
 * from the application's palette, so the tests that compare colours put a dark one in force before
 * they make any icon.
 */
#include "widgets/SelectionReadableIcon.h"
#include "widgets/ImageAndTextCell.h"

#include "WidgetPixels.h"

#include <QApplication>
#include <QListView>
#include <QPainter>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

using namespace vorn::widgets;
using namespace vorn::widgets::test;

namespace {

const QColor kGrayInk(0x80, 0x80, 0x80);
const QColor kRed(0xe0, 0x20, 0x20);

// A gray glyph with a red dot, the way themed and fallback icons mix ink and colour: its left
// half gray, its right half red, a faint gray column at its right edge.
QIcon glyph() {
    QImage image(16, 16, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it must be cleared before the glyph is set into it.
    image.fill(Qt::transparent);
    for (int y = 4; y < 12; ++y) {
        for (int x = 2; x < 8; ++x)
            image.setPixelColor(x, y, kGrayInk);
        for (int x = 8; x < 14; ++x)
            image.setPixelColor(x, y, kRed);
        image.setPixelColor(14, y, QColor(0x80, 0x80, 0x80, 0x40));
    }
    return QIcon(QPixmap::fromImage(image));
}

// Sets the application-wide palette for one scope and puts the old one back at the end, even when
// an ASSERT leaves the test early. Later tests in the same process would otherwise inherit the
// dark palette.
class ApplicationPalette {
public:
    explicit ApplicationPalette(const QPalette& palette) : saved_(QApplication::palette()) {
        QApplication::setPalette(palette);
    }
    ~ApplicationPalette() { QApplication::setPalette(saved_); }

private:
    QPalette saved_;
};

} // namespace

TEST(SelectionReadableIcon, ASelectedImageInksTheGrayInHighlightedTextAndKeepsColourAndShape) {
    ApplicationPalette palette(darkPalette());
    const QColor ink = QApplication::palette().color(QPalette::HighlightedText);
    const QIcon icon = selectionReadableIcon(glyph());
    // A device pixel ratio of 1.0 keeps the image at 16 by 16, so the points below are the glyph's
    // own coordinates.
    const QImage selected = icon.pixmap(QSize(16, 16), 1.0, QIcon::Selected)
                                .toImage()
                                .convertToFormat(QImage::Format_ARGB32);
    const QImage normal = icon.pixmap(QSize(16, 16), 1.0, QIcon::Normal)
                              .toImage()
                              .convertToFormat(QImage::Format_ARGB32);

    struct Case {
        QPoint at;
        QColor selected;
        QColor normal;
    };
    QColor faintInk = ink;
    faintInk.setAlpha(0x40);
    const Case cases[] = {
        {{3, 5}, ink, kGrayInk},                                    // gray ink
        {{10, 5}, kRed, kRed},                                      // a colour of its own
        {{14, 5}, faintInk, QColor(0x80, 0x80, 0x80, 0x40)},        // an edge's faint ink
        {{0, 0}, QColor(Qt::transparent), QColor(Qt::transparent)}, // outside the glyph
    };
    for (const Case& c : cases) {
        // Pixmaps may store colours multiplied by alpha: 0x80 at alpha 0x40 becomes 32 and comes
        // back as 127 or 128. The 2 leaves room for such rounding.
        EXPECT_TRUE(near(selected.pixelColor(c.at), c.selected, 2))
            << c.at.x() << "," << c.at.y() << " "
            << selected.pixelColor(c.at).name(QColor::HexArgb).toStdString();
        EXPECT_TRUE(near(normal.pixelColor(c.at), c.normal, 2)) << c.at.x() << "," << c.at.y();
    }
}

TEST(SelectionReadableIcon, ANullIconStaysNullAndANamedOneKeepsItsName) {
    EXPECT_TRUE(selectionReadableIcon(QIcon()).isNull());
    // The icon comes from the theme if it has a folder, otherwise it is the glyph. Comparing the
    // two names holds in both cases.
    const QIcon themed = QIcon::fromTheme(QStringLiteral("folder"), glyph());
    EXPECT_EQ(selectionReadableIcon(themed).name(), themed.name());
    EXPECT_FALSE(selectionReadableIcon(glyph()).isNull());
}

TEST(SelectionReadableIcon, TheImageAndTextCellDrawsASelectedRowsIconInItsSelectedImage) {
    ApplicationPalette palette(darkPalette());
    const QColor ink = QApplication::palette().color(QPalette::HighlightedText);
    QStandardItemModel model;
    for (const char* name : {"Photos", "Music"})
        model.appendRow(
            new QStandardItem(selectionReadableIcon(glyph()), QString::fromLatin1(name)));
    QListView view;
    ImageAndTextCell cell;
    view.setModel(&model);
    view.setItemDelegate(&cell);
    view.setIconSize(QSize(16, 16));
    view.resize(300, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.selectionModel()->select(model.index(0, 0), QItemSelectionModel::ClearAndSelect);

    const QImage image = renderWidget(*view.viewport());
    const QRect selectedRow = view.visualRect(model.index(0, 0));
    const QRect otherRow = view.visualRect(model.index(1, 0));
    // The strip ends 19 pixels into the row, 3 plus the icon's 16, which leaves out the name
    // beside it: selected text may use the same ink.
    const QRect selectedIcon(selectedRow.left(), selectedRow.top(), 3 + 16, selectedRow.height());
    const QRect otherIcon(otherRow.left(), otherRow.top(), 3 + 16, otherRow.height());
    EXPECT_GT(countPixels(image, selectedIcon, ink), 0);
    EXPECT_EQ(countPixels(image, selectedIcon, kGrayInk), 0);
    EXPECT_GT(countPixels(image, otherIcon, kGrayInk), 0);
    EXPECT_EQ(countPixels(image, otherIcon, ink), 0);
}
