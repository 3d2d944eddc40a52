/*
 * Drives split views with simulated mouse input and checks the pane sizes, cursors and window
 * sizes that follow. A test first lays its panes out at known sizes, because the mouse positions
 * are worked out from them: after a pane of 300, a divider 8 wide has its middle at 304. The
 * recording delegate is told which message to answer and with what, which lets a test allow window
 * growth or claim a divider for a point inside a pane. Override cursors and the table of divider
 * cursors belong to the whole process, so tests check or put them back at the end.
 */
#include "SplitViewFixtures.h"

#include "widgets/KQSplitView.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QTest>

#include <gtest/gtest.h>

using namespace vorn::widgets;
using namespace vorn::widgets::test;

namespace {

constexpr int kThickness = 8;

// A split view with dividers 8 wide that carry a grip: one a window of its own.
struct SplitViewTracking : testing::Test {
    KQSplitView view;
    RecordingDelegate delegate;

    void SetUp() override {
        view.setDivider(dividerGrip(view.palette(), kThickness));
        view.setBackground(view.palette().color(QPalette::Window));
        view.setDelegate(&delegate);
    }
    // The delegate is declared after the view and so destroyed before it; the view must let go of
    // it first.
    void TearDown() override { view.setDelegate(nullptr); }

    void show(int width, int height) {
        view.resize(width, height);
        view.show();
        view.adjustSubviews();
    }
    // Points are in the target's own coordinates. The button is released at the last point of the
    // path, or where it was pressed if the path is empty.
    static void drag(KQSplitView& target, QPoint from, const QList<QPoint>& path) {
        QTest::mousePress(&target, Qt::LeftButton, {}, from);
        for (QPoint p : path)
            QTest::mouseMove(&target, p);
        QTest::mouseRelease(&target, Qt::LeftButton, {}, path.isEmpty() ? from : path.last());
    }
    static Qt::CursorShape cursorAt(KQSplitView& target, QPoint p) {
        // childAt() answers null where no child lies, and then the target's own cursor counts.
        QWidget* under = target.childAt(p);
        return (under ? under : &target)->cursor().shape();
    }
};

} // namespace

TEST_F(SplitViewTracking, ADragMovesTheDividerCollapsesPastTheMinimumAndReopens) {
    addPane(view, 300, 100, true);
    addPane(view, 492);
    show(800, 300);
    const int y = 150;

    // The press is 4 past the divider's leading edge and that offset is kept, so moving to 254
    // puts the edge at 250.
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(304, y));
    EXPECT_TRUE(view.isDragging());
    // Asserted, not just expected, because the next line dereferences it.
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ClosedHandCursor);

    QTest::mouseMove(&view, QPoint(254, y));
    EXPECT_EQ(extents(view), (QList<int>{250, 542}));
    QTest::mouseMove(&view, QPoint(254, y)); // no move, no change
    EXPECT_EQ(extents(view), (QList<int>{250, 542}));
    // 36 is below 45 % of the minimum of 100.
    QTest::mouseMove(&view, QPoint(40, y));
    EXPECT_EQ(extents(view), (QList<int>{0, 792}));
    EXPECT_TRUE(view.panes()[0]->isCollapsed());
    // Not yet past 55 % of the minimum: still collapsed.
    QTest::mouseMove(&view, QPoint(58, y));
    EXPECT_EQ(extents(view), (QList<int>{0, 792}));
    // Still the same drag: the pane reopens without a new press, and its size follows the mouse
    // again.
    QTest::mouseMove(&view, QPoint(304, y));
    EXPECT_EQ(extents(view), (QList<int>{300, 492}));

    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(304, y));
    EXPECT_FALSE(view.isDragging());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(SplitViewTracking, ADragPastAPaneAtItsMinimumShrinksTheNextOneThatCan) {
    addPane(view, 200);
    addPane(view, 100, 100);
    addPane(view, 284);
    show(600, 200);
    // The first pane grows by 60. The middle one is at its minimum of 100, so the last one pays:
    // 284 - 60 = 224.
    drag(view, QPoint(204, 100), {QPoint(264, 100)});
    EXPECT_EQ(extents(view), (QList<int>{260, 100, 224}));
}

TEST_F(SplitViewTracking, ADoubleClickCollapsesTheSmallerNeighbourAndAnotherReopensIt) {
    struct Case {
        int leading, trailing;
        QList<int> collapsed;
    };
    // The smaller pane collapses, and with equal panes it is the trailing one. The 400 is the
    // width of 408 less the divider.
    for (const Case& c : {Case{100, 300, {0, 400}}, Case{300, 100, {400, 0}},
                          Case{200, 200, {400, 0}}}) {
        SCOPED_TRACE(c.leading);
        KQSplitView split;
        split.setDivider(dividerGrip(split.palette(), kThickness));
        split.resize(408, 200);
        addPane(split, c.leading, 40, true);
        addPane(split, c.trailing, 40, true);
        split.show();
        split.adjustSubviews();

        QTest::mouseDClick(&split, Qt::LeftButton, {}, QPoint(c.leading + 4, 100));
        EXPECT_EQ(extents(split), c.collapsed);
        // Collapsing moved the divider, so the second double click has to ask where it is now.
        const int divider = split.dividerRect(0).center().x();
        QTest::mouseDClick(&split, Qt::LeftButton, {}, QPoint(divider, 100));
        EXPECT_EQ(extents(split), (QList<int>{c.leading, c.trailing}));
    }
}

TEST_F(SplitViewTracking, DraggingTheLastDividerGrowsTheWindowUpToItsMaximumOrTheScreen) {
    delegate.answered = KQSplitViewDelegate::Message::ShouldResizeWindow;
    delegate.resizeWindow = true;
    const int screenWidth = view.screen()->availableGeometry().width();
    ASSERT_GT(screenWidth, 600);
    addPane(view, 200);
    addPane(view, 292);
    show(500, 200);

    view.setMaximumWidth(600);
    // A drag by 200 asks for a window of 700, but the maximum of 600 allows only 100 more. The
    // dragged pane gets all of it, 200 to 300, and the last pane keeps its 292.
    drag(view, QPoint(204, 100), {QPoint(404, 100)});
    EXPECT_EQ(view.width(), 600);
    EXPECT_EQ(extents(view), (QList<int>{300, 292}));

    // The screen holds the window with its frame.
    view.setMaximumWidth(QWIDGETSIZE_MAX);
    const int widest = screenWidth - (view.frameGeometry().width() - view.width());
    // Aims a whole screen width further, so it is the screen that stops the growth and not the end
    // of the drag.
    drag(view, QPoint(304, 100), {QPoint(304 + screenWidth, 100)});
    EXPECT_EQ(view.width(), widest);
    EXPECT_EQ(extents(view), (QList<int>{widest - 300, 292}));

    // Toward the leading side the window shrinks, never below its minimum.
    view.setMinimumWidth(450);
    // The leading pane is widest - 300 wide, so the divider's middle is 4 further on. At the
    // minimum of 450 the pane keeps 450 - 8 - 292 = 150.
    drag(view, QPoint(widest - 296, 100), {QPoint(0, 100)});
    EXPECT_EQ(view.width(), 450);
    EXPECT_EQ(extents(view), (QList<int>{150, 292}));
}

TEST_F(SplitViewTracking, DividersShowResizeCursorsAndCrossingsAnOpenHand) {
    addPane(view, 300);
    auto* nested = new KQSplitView;
    nested->resize(492, 300);
    view.addSubview(nested);
    addPane(*nested, 150);
    addPane(*nested, 142);
    show(800, 300);
    nested->adjustSubviews();

    EXPECT_EQ(cursorAt(view, QPoint(304, 40)), Qt::SplitHCursor);
    // 304 is the middle of the outer divider and 154 the middle of the nested one, 150 + 4.
    EXPECT_EQ(cursorAt(view, QPoint(304, 154)), Qt::OpenHandCursor); // where the two cross
    EXPECT_EQ(cursorAt(*nested, QPoint(200, 154)), Qt::SplitVCursor);
    EXPECT_EQ(cursorAt(view, QPoint(150, 40)), Qt::ArrowCursor);

    // A drag at the crossing moves both dividers.
    drag(view, QPoint(304, 154), {QPoint(354, 204)});
    EXPECT_EQ(extents(view), (QList<int>{350, 442}));
    EXPECT_EQ(extents(*nested), (QList<int>{200, 92}));

    // The table: codes 0 to 3 can be set, others change nothing and answer the current cursor.
    KQSplitView::setDividerCursor(KQSplitView::VerticalDividerCursor, Qt::SizeHorCursor);
    KQSplitView::setDividerCursor(4, Qt::WaitCursor);
    // Laid out again before the cursor is read, so that the new table entry is in use.
    view.adjustSubviews();
    EXPECT_EQ(cursorAt(view, QPoint(354, 40)), Qt::SizeHorCursor);
    EXPECT_EQ(KQSplitView::dividerCursor(7).shape(), Qt::ArrowCursor);
    // The table is static and outlives this test, so the entry is put back for the others.
    KQSplitView::setDividerCursor(KQSplitView::VerticalDividerCursor, Qt::SplitHCursor);
}

TEST_F(SplitViewTracking, AScrollAreasDocumentGrowsInsteadOfTheWindow) {
    QScrollArea area;
    area.resize(400, 300);
    auto* document = new QWidget;
    document->resize(600, 250);
    auto* layout = new QVBoxLayout(document);
    // Without margins the split view is exactly as wide as the document, so growing one means
    // growing the other.
    layout->setContentsMargins(0, 0, 0, 0);
    auto* split = new KQSplitView;
    split->setDivider(dividerGrip(split->palette(), kThickness));
    split->setDelegate(&delegate);
    layout->addWidget(split);
    area.setWidget(document);
    split->resize(600, 250);
    addPane(*split, 300);
    addPane(*split, 292);
    delegate.answered = KQSplitViewDelegate::Message::ShouldResizeWindow;
    delegate.resizeWindow = true;
    area.show();
    split->adjustSubviews();
    ASSERT_FALSE(split->isInScrollView());

    // 100 to the right widens the document from 600 to 700, while the scroll area around it stays
    // at 400.
    drag(*split, QPoint(304, 100), {QPoint(404, 100)});
    EXPECT_EQ(document->width(), 700);
    EXPECT_EQ(extents(*split), (QList<int>{400, 292}));
    EXPECT_EQ(area.width(), 400);
    // Toward the leading side the document shrinks, as far as it goes.
    drag(*split, QPoint(404, 100), {QPoint(254, 100)});
    EXPECT_EQ(document->width(), 550);
    EXPECT_EQ(extents(*split), (QList<int>{250, 292}));
    // TearDown() clears the delegate of the fixture's view only.
    split->setDelegate(nullptr);
}

TEST_F(SplitViewTracking, ADividerClaimedByAPaneDragsLikeTheDividerItself) {
    delegate.answered = KQSplitViewDelegate::Message::DividerForPoint;
    delegate.divider = 0;
    KQSplitSubview* first = addPane(view, 300);
    addPane(view, 492);
    show(800, 300);
    auto* grip = new QLabel(QStringLiteral("grip"), first);
    // The grip begins at x 260 in a pane that begins at 0, so the press at 20 inside it is 280 in
    // the split view.
    grip->setGeometry(260, 270, 40, 30);
    grip->show();

    QTest::mousePress(grip, Qt::LeftButton, {}, QPoint(20, 15));
    EXPECT_TRUE(view.isDragging());
    QTest::mouseMove(grip, QPoint(-30, 15));
    // -30 in the grip is 230 in the split view, 50 left of the press, so 300 becomes 250.
    EXPECT_EQ(extents(view), (QList<int>{250, 542}));
    // The grip moved with the divider; positions are the window's, wherever the grip is now.
    QTest::mouseMove(grip, QPoint(40, 15));
    // Counted from the press and not from the last move: 260 + 40 = 300 is 20 right of 280, so the
    // pane is 320 wide.
    EXPECT_EQ(extents(view), (QList<int>{320, 472}));
    QTest::mouseRelease(grip, Qt::LeftButton, {}, QPoint(40, 15));
    EXPECT_FALSE(view.isDragging());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}
