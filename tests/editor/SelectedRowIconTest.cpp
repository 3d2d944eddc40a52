/*
 * Measures whether the icon in a selected row can be told from the highlight behind it, in the
 * scripts list, the schedule pane and the roots table. Each test shows the window, selects a row
 * and passes the cell to one helper, which grabs the viewport and compares pixels. The window has
 * to be exposed and the row selected before the grab, as the helper reads only what is painted.
 */
#include "ProSettingsTestSupport.h"
#include "ScheduleTestSupport.h"

#include "app/window/MainWindow.h"
#include "editor/roots/ProRootTableView.h"
#include "editor/schedules/ProScheduleController.h"
#include "editor/schedules/SchedulePaneView.h"
#include "editor/schedules/SchedulerTableModel.h"
#include "editor/scripts/ScriptsDataSource.h"
#include "editor/scripts/ScriptsTableView.h"
#include "widgets/WidgetPixels.h"

#include <QImage>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace vorn;
using namespace vorn::test;

namespace {

// How far the icon's inkiest pixel stands out from the highlight drawn around it: the left end
// of a selected cell, as wide as the icon and its margin, holds the icon and the highlight only.
double iconContrastInSelectedCell(QAbstractItemView& view, const QModelIndex& index, int iconSize) {
    const QImage image = view.viewport()->grab().toImage();
    const QRect cell = view.visualRect(index);
    // One pixel in from the corner lies clear of the icon, so this is the plain highlight.
    const QColor highlight = image.pixelColor(cell.left() + 1, cell.top() + 1);
    // An icon of 24 gives a strip 27 pixels wide, which ends before the text; the text's own
    // contrast would otherwise hide a faint icon. In a narrower cell the strip stops at the cell's
    // edge.
    const QRect iconEnd(cell.topLeft(), QSize(std::min(cell.width(), 3 + iconSize), cell.height()));
    return widgets::test::strongestContrast(image, iconEnd, highlight);
}

// Three to one is what large glyphs need to be told from what lies under them.
constexpr double kReadableContrast = 3.0;

using SelectedRowIcon = ScheduleFixture;

TEST_F(SelectedRowIcon, AScriptsIconStandsOutOfTheHighlightInTheScriptsList) {
    model::RunScript* documents = addRunScript(QStringLiteral("Documents mirror"));
    addBatchScript(QStringLiteral("Nightly"), {&firstScript(), documents});
    window().resize(1000, 700);
    window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    // A run script and, in the last row, the batch script, so both kinds are measured.
    for (const int row : {source().rowForRunScript(*documents), source().rowCount() - 1}) {
        view().selectRow(row);
        const QModelIndex index = source().index(row, 0);
        EXPECT_GE(iconContrastInSelectedCell(view(), index, 24), kReadableContrast) << row;
    }
}

TEST_F(SelectedRowIcon, AScriptsIconStandsOutOfTheHighlightInTheSchedulePane) {
    window().resize(1000, 700);
    window().show();
    window().selectTab(app::MainWindow::kScheduleTab);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    editor::ProScheduleController& pane =
        dynamic_cast<editor::SchedulePaneView&>(window().schedulePane()).controller();
    QTableView& table = pane.allScriptsTable();
    ASSERT_GT(table.model()->rowCount(), 0);
    const QModelIndex name = table.model()->index(0, editor::SchedulerTableModel::kNameColumn);
    // Without a decoration there would be no icon to measure, so the test stops here.
    ASSERT_FALSE(table.model()->data(name, Qt::DecorationRole).isNull());
    table.selectRow(0);
    EXPECT_GE(iconContrastInSelectedCell(table, name, 16), kReadableContrast);
}

using SelectedRootIcon = ProSettingsFixture;

TEST_F(SelectedRootIcon, ARootsIconStandsOutOfTheHighlightInTheRootsTable) {
    model::RunScript* script =
        addProScript(QStringLiteral("Pro"), {"/srv/src", "/srv/one", "/srv/two"}, true);
    show(*script);
    view().settingsTabs().setCurrentIndex(0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    QTableView& table = pro().rootsTable();
    table.selectRow(1);
    EXPECT_GE(iconContrastInSelectedCell(table, rows().index(1, 1), 16), kReadableContrast);
}

} // namespace
