/*
 * Renders a sample window with a nested split view to image files, once after a collapse by call
 * and once after a collapse by mouse drag, checking the sizes on the way. Both tests build the
 * same window, whose constructor sizes the panes to fit exactly, shows it and lays it out before
 * anything is collapsed.
 */
#include "SplitViewFixtures.h"

#include "widgets/KQSplitView.h"

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace vorn::widgets;
using namespace vorn::widgets::test;

namespace {

// The pane sizes below count on 9: 220 + 9 + 260 + 9 + 222 = 720 across, and 240 + 9 + 171 = 420
// in the nested view.
constexpr int kThickness = 9;

QString screenshotPath(const QString& name) {
    const QString folder = qEnvironmentVariable("VORN_BUILD_DIR") + QStringLiteral("/screenshots");
    // mkpath creates missing parents and succeeds if the folder exists.
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name;
}

// A window like the main one: a list, a nested split view of a log over its details, and a
// settings pane, with dividers drawn from the palette.
struct ReviewWindow {
    QWidget window;
    KQSplitView* split = nullptr;
    KQSplitView* nested = nullptr;
    KQSplitSubview* listPane = nullptr;
    KQSplitSubview* settingsPane = nullptr;

    ReviewWindow() {
        window.resize(720, 420);
        split = new KQSplitView(&window);
        split->setGeometry(window.rect());
        const QPalette palette = window.palette();
        split->setDivider(dividerGrip(palette, kThickness));
        split->setBackground(palette.color(QPalette::Window));

        auto* list = new QListWidget;
        list->addItems({"Documents to backup", "Photos to archive", "Music mirror", "Mail folders"});
        list->resize(220, 420);
        listPane = split->addSubview(list);
        listPane->setMinDimension(120, 0);
        listPane->setCanCollapse(true);

        nested = new KQSplitView;
        nested->resize(260, 420);
        split->addSubview(nested);
        auto* log = new QPlainTextEdit(QStringLiteral("Previewing Documents to backup\n"
                                                      "3 files to copy, 1 to delete"));
        log->resize(260, 240);
        nested->addSubview(log);
        auto* details = new QLabel(QStringLiteral("Last run: 12 files copied"));
        details->setAlignment(Qt::AlignCenter);
        details->resize(260, 171);
        nested->addSubview(details);

        auto* settings = new QLabel(QStringLiteral("Settings"));
        settings->setAlignment(Qt::AlignCenter);
        settings->resize(222, 420);
        settingsPane = split->addSubview(settings);
        settingsPane->setCanCollapse(true);
        window.show();
        split->adjustSubviews();
    }

    // Returns false when the file can't be written, which fails the calling test.
    bool save(const QString& name) { return window.grab().save(screenshotPath(name)); }
};

} // namespace

TEST(SplitViewLayoutLook, ThreePanesWithANestedSplitViewAndOneCollapsed) {
    ReviewWindow review;
    ASSERT_EQ(extents(*review.split), (QList<int>{220, 260, 222}));
    review.settingsPane->collapse();
    review.split->display();
    EXPECT_TRUE(review.settingsPane->isCollapsed());
    // A collapsed pane keeps its divider, so both are still subtracted: 702 px remain for the two
    // others.
    EXPECT_EQ(extents(*review.split)[0] + extents(*review.split)[1], 720 - 2 * kThickness);
    EXPECT_TRUE(review.save(QStringLiteral("split-view.png")));
}

TEST(SplitViewTrackingLook, ADragThatCollapsedTheList) {
    ReviewWindow review;
    KQSplitView* split = review.split;
    const QPoint divider = split->dividerRect(0).center();
    QTest::mousePress(split, Qt::LeftButton, {}, divider);
    // Starting from 220 wide, this first move would leave the list 100, over 45 % of its minimum
    // of 120 (54). The second ends 204 px left of the start, which would leave 16, and the list
    // collapses.
    QTest::mouseMove(split, divider - QPoint(120, 0));
    QTest::mouseMove(split, QPoint(20, divider.y()));
    QTest::mouseRelease(split, Qt::LeftButton, {}, QPoint(20, divider.y()));
    EXPECT_TRUE(review.listPane->isCollapsed());
    EXPECT_EQ(extents(*split)[1] + extents(*split)[2], 720 - 2 * kThickness);
    EXPECT_TRUE(review.save(QStringLiteral("split-view-dragged.png")));
}
