/*
 * Puts the small widgets together on one panel, renders it in a light and in a dark palette and
 * saves both pictures under the build directory. The helpers each build one cell of the grid, and
 * panelIn lays them out, waits until the window is exposed and active, and renders it. A null
 * image stands for a window that never got that far. The one measured property of the pictures is
 * their mean lightness.
 */
#include "widgets/CornerHighlightView.h"
#include "widgets/GZGradient.h"
#include "widgets/GradientPathFill.h"
#include "widgets/HighlightHost.h"
#include "widgets/HoverButton.h"
#include "widgets/ImageAndTextCell.h"
#include "widgets/OverlayScrollView.h"
#include "widgets/RoundedRectPath.h"
#include "widgets/VerticallyCenteredTextCell.h"
#include "widgets/WMDockProgressIndicator.h"

#include "WidgetPixels.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QProgressBar>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

using namespace vorn::widgets;
using namespace vorn::widgets::test;

namespace {

// Hands its painting to a function, which gets an antialiasing painter and the widget's current
// rectangle on every paint event. The function is stored, so whatever it captures must live as
// long as the widget.
class PaintedWidget : public QWidget {
public:
    explicit PaintedWidget(std::function<void(QPainter&, const QRect&)> paint)
        : paint_(std::move(paint)) {
        setMinimumSize(230, 90);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paint_(painter, rect());
    }

private:
    std::function<void(QPainter&, const QRect&)> paint_;
};

class DisabledWell : public QWidget, public HighlightHost {
public:
    bool isHostEnabled() const override { return false; }
};

QIcon folderIcon(const QColor& color) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(roundedRectPath(QRectF(1, 3, 14, 11), 2), color);
    return QIcon(pixmap);
}

QWidget* gradients() {
    return new PaintedWidget([](QPainter& p, const QRect& r) {
        const GZGradient presets[] = {
            GZGradient::aquaSelectedGradient(),  GZGradient::aquaNormalGradient(),
            GZGradient::aquaPressedGradient(),   GZGradient::unifiedSelectedGradient(),
            GZGradient::unifiedNormalGradient(), GZGradient::unifiedPressedGradient(),
            GZGradient::unifiedDarkGradient(),
        };
        // At the minimum width of 230 each swatch gets 32 pixels, 30 painted and 2 of gap. The
        // shapes below have fixed places that end at x 224 and y 86, inside the minimum of 230 by
        // 90.
        const int w = r.width() / 7;
        for (int i = 0; i < 7; ++i)
            presets[i].fillRect(p, QRectF(i * w, 0, w - 2, 40), 90);
        GZGradient::gradientWithBeginningColor(Qt::white, QColor(40, 80, 160))
            .radialFillRect(p, QRectF(0, 46, 60, 40));
        GZGradient::gradientWithBeginningColor(QColor(240, 200, 60), QColor(160, 40, 40))
            .drawSwatchInRect(p, QRectF(66, 46, 60, 40));
        const QPainterPath pill = roundedRectPath(QRectF(134, 50, 90, 32), 40);
        gradientFillAtAngle(p, pill, -90, QColor(250, 250, 250), QColor(120, 160, 220));
    });
}

// Without a parent the well belongs to nobody until a layout adds it.
QWidget* well(const QString& name, bool unset, bool highlighted, QWidget* parent = nullptr) {
    auto* view = new CornerHighlightView(parent);
    view->setName(name);
    view->setUnset(unset);
    view->setHighlighted(highlighted);
    view->setMinimumSize(150, 90);
    return view;
}

QWidget* disabledWell() {
    auto* host = new DisabledWell;
    host->setMinimumSize(150, 90);
    auto* view = well(QStringLiteral("Server"), false, false, host);
    // No layout manages the well inside its host, so it keeps this size even when the grid makes
    // the host larger.
    view->resize(150, 90);
    return host;
}

// The list owns neither the model nor the cell, so the caller must keep both until the list has
// been drawn. Each text holds a newline, which gives the cell its two lines.
QListView* scriptList(QStandardItemModel* model, ImageAndTextCell* cell) {
    for (const char* text :
         {"Photos\nLast run: today at 09:12", "Music library to the backup disk\nNever run",
          "Documents\nCancelled"}) {
        auto* item = new QStandardItem(folderIcon(QColor(90, 140, 220)), QString::fromUtf8(text));
        model->appendRow(item);
    }
    cell->setTwoLineMode(true);
    auto* list = new QListView;
    list->setModel(model);
    list->setItemDelegate(cell);
    list->setMinimumSize(230, 120);
    // The selection model exists only once setModel has run.
    list->selectionModel()->select(model->index(1, 0), QItemSelectionModel::ClearAndSelect);
    return list;
}

QIcon applicationIcon() {
    QPixmap pixmap(128, 128);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    GZGradient::gradientWithBeginningColor(QColor(120, 190, 250), QColor(30, 70, 160))
        .radialFillRect(painter, QRectF(8, 8, 112, 112));
    return QIcon(pixmap);
}

// The panel owns the widgets added to its grid, while the models, delegates and indicator are
// locals that last until the picture is taken. The window icon is application-wide and stays set
// after the return.
QImage panelIn(const QPalette& palette) {
    QApplication::setWindowIcon(applicationIcon());
    QWidget panel;
    // Child widgets inherit this palette when the grid adds them to the panel, so the
    // application's own palette can stay as it is.
    panel.setPalette(palette);
    auto* grid = new QGridLayout(&panel);

    grid->addWidget(gradients(), 0, 0);
    grid->addWidget(well(QStringLiteral("Photos"), false, true), 0, 1);
    grid->addWidget(well(QStringLiteral("Backup disk"), true, false), 0, 2);
    grid->addWidget(disabledWell(), 0, 3);

    QStandardItemModel scripts;
    ImageAndTextCell twoLines;
    QListView* list = scriptList(&scripts, &twoLines);
    grid->addWidget(list, 1, 0);

    QStandardItemModel log;
    for (const char* name : {"Copied", "Deleted"}) {
        log.appendRow({new QStandardItem(folderIcon(QColor(220, 160, 60)), QLatin1String(name)),
                       new QStandardItem(QStringLiteral("centred"))});
    }
    ImageAndTextCell oneLine;
    VerticallyCenteredTextCell centred;
    auto* table = new QTableView;
    table->setModel(&log);
    table->setItemDelegateForColumn(0, &oneLine);
    table->setItemDelegateForColumn(1, &centred);
    // Rows of 30 pixels leave space around a line of text, so vertical centring can be seen.
    table->verticalHeader()->setDefaultSectionSize(30);
    table->setMinimumSize(150, 120);
    grid->addWidget(table, 1, 1);

    auto* overlay = new OverlayScrollView;
    overlay->setWidget(new QLabel(QStringLiteral("content")));
    overlay->setMinimumSize(300, 120);
    grid->addWidget(overlay, 1, 2, 1, 2);

    auto* bar = new QProgressBar;
    WMDockProgressIndicator indicator;
    indicator.setProgressBar(bar);
    indicator.setMaxValue(1000);
    indicator.setDoubleValue(620);
    auto* icon = new QLabel;
    // The label holds a still picture, so the value of 620 out of 1000 has to be set before the
    // image is taken.
    icon->setPixmap(QPixmap::fromImage(indicator.iconImage()).scaled(64, 64));
    grid->addWidget(bar, 2, 0);
    grid->addWidget(icon, 2, 1);
    auto* button = new HoverButton;
    button->setText(QStringLiteral("Not Encrypted"));
    grid->addWidget(button, 2, 2);

    panel.resize(panel.sizeHint());
    panel.show();
    // GoogleTest's ASSERT macros work only in functions returning void, so a failed wait returns a
    // null image for the test to catch.
    if (!QTest::qWaitForWindowExposed(&panel)) return {};
    // The message goes in once the layout has given the scroll view its real size, since it is
    // sized from the viewport.
    overlay->setOverlay(QStringLiteral("No item selected"));
    // Styles may draw a selection differently in an inactive window or an unfocused list. Waiting
    // for activation and then focusing the list gives both pictures the same state.
    panel.activateWindow();
    if (!QTest::qWaitForWindowActive(&panel)) return {};
    list->setFocus();
    return renderWidget(panel);
}

// Averages HSL lightness, from 0 for black to 1 for white, over all pixels. The image must not be
// empty, or the division is by zero; the test rules out null images first.
double meanLightness(const QImage& image) {
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += image.pixelColor(x, y).lightnessF();
    return sum / (image.width() * image.height());
}

} // namespace

TEST(SmallWidgetsScreenshot, OnePanelInALightAndInADarkPalette) {
    const QString buildDir = qEnvironmentVariable("VORN_BUILD_DIR");
    // With an empty variable the folder would become /screenshots at the root of the file system,
    // so the test stops here.
    ASSERT_FALSE(buildDir.isEmpty()) << "VORN_BUILD_DIR names the build tree";
    const QString folder = buildDir + QStringLiteral("/screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QImage light = panelIn(QApplication::style()->standardPalette());
    const QImage dark = panelIn(darkPalette());
    ASSERT_FALSE(light.isNull());
    ASSERT_FALSE(dark.isNull());
    // Both files are written before the comparison, so they are there to look at when it fails.
    ASSERT_TRUE(light.save(folder + QStringLiteral("/small-widgets.png")));
    ASSERT_TRUE(dark.save(folder + QStringLiteral("/small-widgets-dark.png")));
    // If the palettes didn't reach the widgets, the two means would be almost equal. Means of 0.85
    // and 0.30 pass, 0.60 and 0.45 don't.
    EXPECT_GT(meanLightness(light), meanLightness(dark) + 0.2);
}
