/*
 * Checks how a split view behaves inside another widget, and how its panes and delegate are
 * reached. The first tests nest a view in another view and in a scroll area, where direction, look
 * or size come from outside. The others cover finding and moving panes and the delegate's message
 * filter. Views are filled first and then laid out with adjustSubviews, or by a resize once they
 * are shown.
 */
#include "SplitViewFixtures.h"

#include "widgets/KQSplitView.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>

#include <gtest/gtest.h>

using namespace vorn::widgets;
using namespace vorn::widgets::test;

TEST(SplitViewLayout, NestedSplitViewsRunAcrossTheirParentAndShareItsLook) {
    KQSplitView outer;
    outer.resize(600, 400);
    const QPalette palette = QApplication::palette();
    outer.setDivider(dividerGrip(palette, 8));
    outer.setBackground(palette.color(QPalette::Window));
    addPane(outer, 200);
    auto* inner = new KQSplitView;
    inner->resize(200, 400);
    outer.addSubview(inner);
    addPane(outer, 184);
    // Both levels add up with their 8 px dividers, 200 + 8 + 200 + 8 + 184 = 600 across and 150 +
    // 8 + 242 = 400 down, so the layout keeps these sizes.
    addPane(*inner, 150);
    addPane(*inner, 242);
    outer.show();
    outer.adjustSubviews();

    // Across its vertical parent, whatever it is told.
    EXPECT_TRUE(inner->isHorizontal());
    inner->setVertical(true);
    EXPECT_TRUE(inner->isHorizontal());
    EXPECT_EQ(extents(outer), (QList<int>{200, 200, 184}));
    EXPECT_EQ(extents(*inner), (QList<int>{150, 242}));
    EXPECT_EQ(inner->panes()[1]->geometry(), QRect(0, 158, 200, 242));
    EXPECT_EQ(inner->dividerRect(0), QRect(0, 150, 200, 8));
    // Given in the nested view's coordinates: that view starts at 208 and the divider at 408,
    // hence x = 200, its right edge.
    EXPECT_EQ(outer.dividerRect(1, inner), QRect(200, 0, 8, 400));

    // Coupled, it looks like its parent and can't be given a look of its own.
    EXPECT_EQ(inner->couplingSplitView(), &outer);
    EXPECT_EQ(inner->divider(), outer.divider());
    EXPECT_EQ(inner->background(), outer.background());
    inner->setBackground(palette.color(QPalette::Highlight));
    EXPECT_EQ(inner->background(), outer.background());

    // The parent's layout lays the nested one out with it.
    outer.resize(700, 508);
    // The nested layout is done within the resize, with no call on the inner view; 508 less one
    // divider leaves 500 for its panes.
    EXPECT_EQ(inner->height(), 508);
    EXPECT_EQ(extents(*inner)[0] + extents(*inner)[1], 500);
    EXPECT_EQ(inner->panes()[0]->width(), inner->width());

    // Uncoupled, it keeps the parent's image as its own and has no background.
    inner->setCoupled(false);
    EXPECT_EQ(inner->couplingSplitView(), nullptr);
    EXPECT_EQ(inner->divider(), outer.divider());
    EXPECT_FALSE(inner->background().isValid());
}

TEST(SplitViewLayout, InAScrollAreaTheSplitViewGrowsToItsPanes) {
    QScrollArea area;
    area.resize(400, 300);
    auto* split = new KQSplitView;
    split->resize(300, 280);
    split->setDividerThickness(8);
    addPane(*split, 300);
    addPane(*split, 400);
    // The area takes ownership of the split view. It has to be in place before adjustSubviews,
    // which then gives up the width of 300 and grows to 300 + 8 + 400 = 708.
    area.setWidget(split);
    area.show();
    split->adjustSubviews();
    EXPECT_TRUE(split->isInScrollView());
    EXPECT_EQ(split->width(), 708);
    EXPECT_EQ(extents(*split), (QList<int>{300, 400}));
}

TEST(SplitViewLayout, PanesAreFoundByPositionAndIdentifierAndCanBeMoved) {
    KQSplitView split;
    split.resize(300, 100);
    auto* a = new QLabel(QStringLiteral("a"));
    auto* c = new QLabel(QStringLiteral("c"));
    KQSplitSubview* first = split.addSubview(a);
    KQSplitSubview* third = split.addSubview(c);
    KQSplitSubview* second = split.addSubview(new QLabel(QStringLiteral("b")), 1);
    second->setIdentifier(QStringLiteral("b"));
    // A widget that is not a pane comes wrapped in one that it fills.
    EXPECT_EQ(a->parentWidget(), first);
    EXPECT_EQ(split.panes(), (QList<KQSplitSubview*>{first, second, third}));
    EXPECT_EQ(split.subviewAtPosition(1), second);
    EXPECT_EQ(split.subviewAtPosition(3), nullptr);
    EXPECT_EQ(split.subviewWithIdentifier(QStringLiteral("b")), second);
    EXPECT_EQ(split.subviewWithIdentifier(QStringLiteral("x")), nullptr);
    // The position is the one held after the move: the other two close up and this pane lands at
    // the end.
    first->setPosition(2);
    EXPECT_EQ(split.panes(), (QList<KQSplitSubview*>{second, third, first}));
    EXPECT_EQ(first->position(), 2);
    third->setPosition(0);
    EXPECT_EQ(split.panes(), (QList<KQSplitSubview*>{third, second, first}));
}

TEST(SplitViewLayout, TheDelegateHearsOnlyTheMessagesItAnswers) {
    using M = KQSplitViewDelegate::Message;
    KQSplitView split;
    RecordingDelegate delegate;
    split.setDelegate(&delegate);
    split.resize(400, 100);
    KQSplitSubview* first = addPane(split, 200, 1, true);
    addPane(split, 200);
    split.show();
    split.adjustSubviews();

    // This resize, the collapse and the expand go unheard, but the new width still counts: the
    // next resize reports 500 as its start.
    split.resize(500, 100);
    first->collapse();
    first->expand();
    split.display();
    EXPECT_TRUE(first->canCollapse());
    EXPECT_TRUE(delegate.heard.isEmpty());

    delegate.answered = M::WasResized | M::WillAdjustSubviews | M::DidAdjustSubviews |
                        M::DidCollapse | M::DidExpand | M::CanCollapse;
    split.resize(600, 100);
    EXPECT_EQ(delegate.heard, (QStringList{"resized 500 to 600", "will adjust", "did adjust"}));
    delegate.heard.clear();
    first->collapse();
    // No adjust messages here: collapse and expand report at once and leave the layout for later.
    EXPECT_EQ(delegate.heard, (QStringList{"collapsed 0"}));
    first->expand();
    EXPECT_EQ(delegate.heard, (QStringList{"collapsed 0", "expanded 0"}));
    // Its answer replaces the pane's own flag.
    delegate.collapsible = false;
    EXPECT_FALSE(first->canCollapse());
    // The delegate is destroyed before the split view, being declared later, so it is detached
    // first.
    split.setDelegate(nullptr);
}
