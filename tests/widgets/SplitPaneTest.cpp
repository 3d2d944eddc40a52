/*
 * Drives single panes of a split view through resizing, collapsing, expanding, animation, mouse
 * presses and archiving, and checks their frames, status and remembered share. The fixture lends a
 * shown view and a recording delegate; addPane fills the view, adjustSubviews lays it out, and
 * extents reads the sizes back. collapse and expand change a pane at once but leave the layout
 * pending, so display comes before the extents are compared. Animations are not waited for: they
 * share one clock, which the tests set by hand.
 */
#include "SplitViewFixtures.h"

#include "widgets/KQSplitView.h"

#include <QDataStream>
#include <QLabel>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace vorn::widgets;
using namespace vorn::widgets::test;

namespace {

// A vertical split view 800 wide: panes side by side, dimension = width.
struct SplitPane : testing::Test {
    KQSplitView view;
    RecordingDelegate delegate;

    void SetUp() override {
        view.resize(800, 300);
        view.setDelegate(&delegate);
        view.show();
    }
    // The delegate is declared after the view and so destroyed before it; detaching it here keeps
    // the view's destructor from reaching a dead object.
    void TearDown() override { view.setDelegate(nullptr); }

    // Setting the time on the shared clock delivers the value for that moment within the call, and
    // reaching the duration stops the animation, so no event loop is needed. A failed ASSERT
    // returns from this helper, not from the test that called it.
    void driveAnimationTo(int milliseconds) {
        QVariantAnimation* clock = KQSplitSubview::runningAnimation();
        ASSERT_NE(clock, nullptr);
        clock->setCurrentTime(milliseconds);
    }
};

} // namespace

TEST_F(SplitPane, ANewPaneHasItsDefaultsAndLimitsAreWholePixels) {
    KQSplitSubview pane;
    EXPECT_EQ(pane.identifier(), QString(""));
    EXPECT_EQ(pane.tag(), 0);
    EXPECT_EQ(pane.minDimension(), 1.0f);
    EXPECT_EQ(pane.maxDimension(), 1000000.0f);
    EXPECT_FALSE(pane.canCollapse());
    EXPECT_FALSE(pane.description().contains('('));
    pane.setIdentifier(QStringLiteral("settings"));
    EXPECT_TRUE(pane.description().endsWith(QStringLiteral(")(settings)")) ||
                pane.description().endsWith(QStringLiteral(">(settings)")));

    struct Limits {
        float min, max, wantMin, wantMax;
    };
    // Both limits are cut to whole pixels. A minimum under 1 becomes 1, a maximum cut to 0 means
    // none and becomes 1000000, and a maximum below the minimum is raised to it: 20.7 and 10 give
    // 20 and 20, while -3 and 0.5 give 1 and 1000000.
    for (const Limits& l : {Limits{0, 0, 1, 1000000}, Limits{20.7f, 10, 20, 20},
                            Limits{5.9f, 80.2f, 5, 80}, Limits{-3, 0.5f, 1, 1000000}}) {
        pane.setMinDimension(l.min, l.max);
        EXPECT_EQ(pane.minDimension(), l.wantMin) << l.min << " " << l.max;
        EXPECT_EQ(pane.maxDimension(), l.wantMax) << l.min << " " << l.max;
    }
}

TEST_F(SplitPane, ChangingTheDimensionCollapsesPastItsThresholdAndReopensPastTheOther) {
    // Each pane has a minimum of 100, so it collapses below 45 and reopens above 55. Between the
    // two, an open pane stops at 100 and a collapsed one stays at 0.
    struct Case {
        const char* what;
        int start;      // 0: collapsed from 150 first
        float maximum;
        float delta;
        bool mayCollapse;
        // The signed change really made, not the one asked for: -104 from 150 asks for 46, stops
        // at 100 and returns -50.
        float result;
        int width;
    };
    const Case cases[] = {
        {"a sub-pixel step changes nothing", 150, 0, 0.6f, true, 0, 150},
        {"nor does one the other way", 150, 0, -0.6f, true, 0, 150},
        {"shrunk to 44, below 45 % of the minimum, it collapses", 150, 0, -106, true, -150, 0},
        {"shrunk to 46 it stops at its minimum", 150, 0, -104, true, -50, 100},
        {"without leave to collapse it stops at its minimum", 150, 0, -106, false, -50, 100},
        {"at its minimum it keeps its frame", 100, 0, -5, false, 0, 100},
        {"at its maximum it keeps its frame", 200, 200, 5, true, 0, 200},
        {"grown to 55 it stays collapsed", 0, 0, 55, true, 0, 0},
        {"grown to 56 it opens at its minimum", 0, 0, 56, true, 100, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KQSplitView split;
        split.resize(600, 200);
        split.show();
        KQSplitSubview* pane = addPane(split, c.start ? c.start : 150, 100, true);
        // The neighbour fills the rest of the 600 exactly, for instance 450 beside 150, so the
        // layout below leaves the starting widths as they are.
        addPane(split, 600 - (c.start ? c.start : 150));
        if (c.maximum > 0) pane->setMinDimension(100, c.maximum);
        split.adjustSubviews();
        if (!c.start) {
            ASSERT_EQ(pane->collapse(), -150.0f);
        }
        EXPECT_FLOAT_EQ(pane->changeDimensionBy(c.delta, c.mayCollapse, false), c.result);
        EXPECT_EQ(pane->width(), c.width);
    }
}

TEST_F(SplitPane, ACollapsedPaneRemembersItsShareAndGetsItBackOnExpanding) {
    delegate.answered = KQSplitViewDelegate::Message::DidCollapse |
                        KQSplitViewDelegate::Message::DidExpand;
    KQSplitSubview* settings = addPane(view, 200, 50, true);
    addPane(view, 600);
    view.adjustSubviews();

    EXPECT_EQ(settings->collapse(), -200.0f);
    EXPECT_TRUE(settings->isCollapsed());
    EXPECT_EQ(settings->status(), KQSplitSubview::Collapsed);
    // 200 of 800 is kept as the share 0.25, and dimension() goes on reporting the open size while
    // the pane is collapsed.
    EXPECT_DOUBLE_EQ(settings->fraction(), 0.25);
    EXPECT_EQ(settings->dimension(), 200.0f);
    view.display();
    EXPECT_EQ(extents(view), (QList<int>{0, 800}));

    // The extent that takes a quarter once its own room joins the others'.
    EXPECT_EQ(settings->expand(), 200.0f);
    // The neighbour has 800 by now, so the pane needs x with x = 0.25 * (800 + x), which is
    // 266.67, cut to 266. The next layout scales 266 and 800 down into 800 and ends at 200 and
    // 600.
    EXPECT_EQ(settings->width(), 266);
    view.display();
    EXPECT_EQ(extents(view), (QList<int>{200, 600}));

    // A collapsed pane given a dimension only remembers it.
    settings->collapse();
    view.display();
    settings->setDimension(150);
    EXPECT_TRUE(settings->isCollapsed());
    settings->expand();
    view.display();
    EXPECT_EQ(extents(view), (QList<int>{150, 650}));
    EXPECT_EQ(delegate.heard, (QStringList{"collapsed 0", "expanded 0", "collapsed 0",
                                           "expanded 0"}));
}

TEST_F(SplitPane, AloneInItsSplitViewAPaneNeverCollapses) {
    KQSplitSubview* only = addPane(view, 800, 1, true);
    view.adjustSubviews();
    // The pane was given leave to collapse, yet canCollapse() says no while it has no neighbour to
    // take the room. Both ways of collapsing refuse too, and collapse() reports a change of 0.
    EXPECT_FALSE(only->canCollapse());
    EXPECT_FALSE(only->collapseWithAnimation());
    EXPECT_EQ(only->collapse(), 0.0f);
    EXPECT_EQ(only->width(), 800);
}

TEST_F(SplitPane, AnimatedCollapseAndExpandRunStepByStepToTheirEnd) {
    KQSplitSubview* first = addPane(view, 300, 100, true);
    addPane(view, 200);
    addPane(view, 300);
    view.adjustSubviews();

    ASSERT_TRUE(first->collapseWithAnimation());
    EXPECT_TRUE(KQSplitSubview::animating());
    EXPECT_EQ(first->status(), KQSplitSubview::Collapsing);
    EXPECT_EQ(KQSplitSubview::runningAnimation()->duration(), 400); // 300 px at 750 px a second
    // A running animation counts as a drag for the view, until the last step clears it.
    EXPECT_TRUE(view.isDragging());
    // Refused while it runs, in either direction.
    EXPECT_FALSE(first->collapseWithAnimation());
    EXPECT_FALSE(first->expandWithAnimation());

    driveAnimationTo(200);
    EXPECT_EQ(first->status(), KQSplitSubview::Collapsing);
    // Half of the 400 ms leaves half of the 300 px, and the other two panes share 800 - 150 = 650.
    // Comparing their sum leaves open how the whole pixels fall between them.
    EXPECT_EQ(first->width(), 150);
    EXPECT_EQ(extents(view)[1] + extents(view)[2], 650);

    driveAnimationTo(400);
    EXPECT_FALSE(KQSplitSubview::animating());
    EXPECT_EQ(first->status(), KQSplitSubview::Collapsed);
    EXPECT_FALSE(view.isDragging());
    EXPECT_EQ(extents(view)[0], 0);
    EXPECT_EQ(extents(view)[1] + extents(view)[2], 800);
    // The share is the one from before the animation, 300 of 800, not one of the shrinking widths
    // passed on the way.
    EXPECT_DOUBLE_EQ(first->fraction(), 300.0 / 800.0);

    ASSERT_TRUE(first->expandWithAnimation());
    EXPECT_EQ(first->status(), KQSplitSubview::Expanding);
    driveAnimationTo(200);
    EXPECT_EQ(first->status(), KQSplitSubview::Expanding);
    EXPECT_EQ(first->width(), 150);
    driveAnimationTo(400);
    EXPECT_EQ(first->status(), KQSplitSubview::Normal);
    EXPECT_EQ(first->width(), 300);
    EXPECT_EQ(first->minDimension(), 100.0f); // the limits pinned for the last step are back
    EXPECT_EQ(first->maxDimension(), 1000000.0f);
}

TEST_F(SplitPane, OnlyOnePaneAnimatesAtATimeAndShortAnimationsHappenAtOnce) {
    KQSplitSubview* first = addPane(view, 300, 1, true);
    KQSplitSubview* second = addPane(view, 300, 1, true);
    KQSplitSubview* narrow = addPane(view, 12, 1, true);
    addPane(view, 188);
    view.adjustSubviews();

    // 12 px would last less than a frame.
    EXPECT_FALSE(narrow->collapseWithAnimation());
    // False means that no animation was started, not that nothing happened: 12 px at 750 px a
    // second is 16 ms, and the pane goes straight to its end state.
    EXPECT_TRUE(narrow->isCollapsed());
    EXPECT_FALSE(KQSplitSubview::animating());

    ASSERT_TRUE(first->collapseWithAnimation());
    // Another pane collapses at once while the first animates.
    EXPECT_FALSE(second->collapseWithAnimation());
    EXPECT_TRUE(second->isCollapsed());
    EXPECT_EQ(first->status(), KQSplitSubview::Collapsing);
    driveAnimationTo(400);
    EXPECT_TRUE(first->isCollapsed());

    // The delegate sets the length.
    delegate.answered = KQSplitViewDelegate::Message::WillAnimateSubview;
    // 10 ms is too short to animate, so the pane opens at once. The 2 seconds set further down
    // become a clock of 2000 ms, in place of the time worked out from the distance.
    delegate.animationSeconds = 0.01;
    EXPECT_FALSE(first->expandWithAnimation());
    EXPECT_FALSE(first->isCollapsed());
    delegate.animationSeconds = 2.0;
    ASSERT_TRUE(second->expandWithAnimation());
    EXPECT_EQ(KQSplitSubview::runningAnimation()->duration(), 2000);
    driveAnimationTo(2000);
    EXPECT_EQ(second->status(), KQSplitSubview::Normal);
}

TEST_F(SplitPane, OnlyADividerBetweenVisiblePanesClaimedByTheDelegateStartsADrag) {
    delegate.answered = KQSplitViewDelegate::Message::DividerForPoint;
    KQSplitSubview* first = addPane(view, 200);
    addPane(view, 300);
    addPane(view, 300);
    KQSplitSubview* hidden = addPane(view, 100);
    hidden->hide();
    view.adjustSubviews();
    auto* label = new QLabel(QStringLiteral("grip"), first);
    label->setGeometry(10, 10, 100, 40);
    label->show();

    struct Answer {
        int divider;
        bool drags;
    };
    // Three visible panes have the dividers 0 and 1; the hidden pane is the fourth.
    for (const Answer& a : {Answer{-1, false}, Answer{0, true}, Answer{1, true},
                            Answer{2, false}, Answer{3, false}}) {
        SCOPED_TRACE(a.divider);
        delegate.divider = a.divider;
        // A plain label ignores mouse presses, so Qt passes the event on to the pane it lies in,
        // and the delegate's answer decides whether a drag starts.
        QTest::mousePress(label, Qt::LeftButton, {}, QPoint(20, 20));
        EXPECT_EQ(view.isDragging(), a.drags);
        // The claim lasts from press to release; the pane gives it up in every turn, so one answer
        // does not carry over to the next.
        EXPECT_EQ(first->claimedDivider(), a.drags ? a.divider : KQSplitSubview::kNoDivider);
        QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(20, 20));
        EXPECT_FALSE(view.isDragging());
        EXPECT_EQ(first->claimedDivider(), KQSplitSubview::kNoDivider);
    }
}

namespace {

// A pane that writes down the system moves it asks for instead of asking.
class MoveRecordingPane : public KQSplitSubview {
public:
    int asked = 0;

protected:
    // Returning true reports the move as taken, without one being started. The comparison adds 1
    // for a real window and 0 for null, so the counter covers calls that came with a window.
    bool requestSystemMove(QWindow* window) override {
        asked += window != nullptr;
        return true;
    }
};

} // namespace

TEST_F(SplitPane, AClickOnASeeThroughPaneAsksTheWindowSystemToMoveTheWindow) {
    // The pane asks when three conditions hold together: the window has the property set, the
    // split view has no background and the content does not fill its own. Each later case breaks
    // one of them.
    struct Case {
        const char* what;
        bool movable;
        bool background;
        bool opaqueContent;
        bool asks;
    };
    const Case cases[] = {
        {"see-through pane of a window movable by its background", true, false, false, true},
        {"window not movable by its background", false, false, false, false},
        {"split view with a background colour", true, true, false, false},
        {"opaque content under the click", true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window;
        window.setProperty(KQSplitSubview::kMovableByWindowBackground, c.movable);
        window.setGeometry(100, 100, 400, 200);
        auto* split = new KQSplitView(&window);
        split->setGeometry(0, 0, 400, 200);
        if (c.background) split->setBackground(window.palette().color(QPalette::Window));
        auto* pane = new MoveRecordingPane;
        pane->resize(200, 200);
        split->addSubview(pane);
        addPane(*split, 200);
        // The content covers the pane, so the press lands on it; a bare QWidget ignores the press
        // and it travels up to the pane.
        auto* content = new QWidget(pane);
        content->setGeometry(0, 0, 200, 200);
        content->setAutoFillBackground(c.opaqueContent);
        window.show();
        split->adjustSubviews();
        const QPoint before = window.pos();

        QTest::mousePress(content, Qt::LeftButton, {}, QPoint(50, 50));
        QTest::mouseMove(content, QPoint(90, 80));
        QTest::mouseRelease(content, Qt::LeftButton, {}, QPoint(90, 80));
        EXPECT_EQ(pane->asked, c.asks ? 1 : 0);
        // The pane asks once for the whole gesture and does not move the window itself, although
        // the pointer travelled 40 px across and 30 px down.
        EXPECT_EQ(window.pos(), before);
    }
}

TEST_F(SplitPane, ArchivesRoundTripCollapsedAndExpandedPanes) {
    view.setVertical(false); // panes one above the other: the collapsed extent is the height
    view.resize(300, 400);
    KQSplitSubview* top = addPane(view, 100, 40, true);
    KQSplitSubview* bottom = addPane(view, 300, 20);
    top->setIdentifier(QStringLiteral("options"));
    top->setTag(7);
    bottom->setIdentifier(QStringLiteral("list"));
    bottom->setMinDimension(20, 500);
    view.adjustSubviews();
    top->collapse();
    view.display();
    ASSERT_EQ(extents(view), (QList<int>{0, 400}));

    QByteArray bytes;
    {
        // Both archives go into one stream with the frame first in each, so they are decoded below
        // in the same order.
        QDataStream out(&bytes, QIODevice::WriteOnly);
        top->encode(out);
        bottom->encode(out);
    }
    {
        // The collapsed pane is kept far to the right, at the size it last had open.
        QDataStream in(bytes);
        QRect frame;
        in >> frame;
        EXPECT_EQ(frame, QRect(1000000, 0, 300, 100));
    }

    KQSplitView copy;
    copy.setVertical(false);
    copy.resize(300, 400);
    copy.show();
    QDataStream in(bytes);
    auto* topCopy = new KQSplitSubview(&copy);
    ASSERT_TRUE(topCopy->decode(in));
    auto* bottomCopy = new KQSplitSubview(&copy);
    ASSERT_TRUE(bottomCopy->decode(in));
    // Decoding turns the far-off frame back into a collapsed one: full width, height 0, at the
    // origin.
    EXPECT_TRUE(topCopy->isCollapsed());
    EXPECT_EQ(topCopy->geometry(), QRect(0, 0, 300, 0));
    for (auto [original, decoded] : {std::pair{top, topCopy}, std::pair{bottom, bottomCopy}}) {
        EXPECT_EQ(decoded->identifier(), original->identifier());
        EXPECT_EQ(decoded->tag(), original->tag());
        EXPECT_EQ(decoded->minDimension(), original->minDimension());
        EXPECT_EQ(decoded->maxDimension(), original->maxDimension());
        EXPECT_DOUBLE_EQ(decoded->fraction(), original->fraction());
        EXPECT_EQ(decoded->canCollapse(), original->canCollapse());
    }
    copy.adjustSubviews();
    EXPECT_EQ(extents(copy), (QList<int>{0, 400}));
    // It opens again at the share it had.
    topCopy->expand();
    copy.display();
    EXPECT_EQ(extents(copy), (QList<int>{100, 300}));

    // A cut-off archive is refused.
    QDataStream shortIn(bytes.left(20));
    // A QRect takes 16 bytes in a stream, so 20 bytes hold the frame and break off soon after it;
    // decode reports that by returning false.
    KQSplitSubview lost;
    EXPECT_FALSE(lost.decode(shortIn));
}

TEST_F(SplitPane, ContentsKeepTheirLayoutWhileThePaneIsBelowItsLimits) {
    KQSplitSubview* pane = addPane(view, 300, 100, true);
    addPane(view, 500);
    view.adjustSubviews();
    auto* content = new QWidget(pane);
    content->setGeometry(10, 10, 280, 280);

    setExtents(view, {400, 400});
    EXPECT_EQ(content->width(), 380); // it stretches with the pane

    // At 0 the pane is below its minimum of 100, so the contents are not laid out. Their last
    // geometry survives, with its 10 px margins, and fits again when the pane returns to 400.
    pane->collapse();
    view.display();
    EXPECT_EQ(content->width(), 380); // squeezed to nothing, the pane leaves it alone
    pane->expand();
    view.display();
    EXPECT_EQ(pane->width(), 400);
    EXPECT_EQ(content->geometry(), QRect(10, 10, 380, 280));
}
