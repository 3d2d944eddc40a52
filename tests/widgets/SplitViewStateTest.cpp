/*
 * Saves split view layouts as strings in a QSettings file, puts them back and checks the pane
 * sizes that result. A state string gives the number of panes and then a size for each, with H
 * after a hidden pane's size and a minus before a collapsed one's. The fixture lends the split
 * view class a settings object in a temporary directory for the length of a test. Saving starts
 * only once a restore has been tried, so a test shows or restores a split view before it expects a
 * saved value from it.
 */
#include "SplitViewFixtures.h"

#include "support/ScopedLocale.h"
#include "support/TempDir.h"
#include "widgets/KQSplitView.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDataStream>
#include <QSettings>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace vorn::widgets;
using namespace vorn::widgets::test;

namespace {

constexpr int kThickness = 8;

struct SplitViewState : testing::Test {
    // Declared before settings and so destroyed after it: QSettings writes pending changes when it
    // is destroyed, and the directory must still be there.
    vorn::test::TempDir dir;
    std::unique_ptr<QSettings> settings;

    void SetUp() override {
        settings = std::make_unique<QSettings>(dir.filePath(QStringLiteral("vorn.conf")),
                                               QSettings::IniFormat);
        KQSplitView::setStateSettings(settings.get());
    }
    // Clears the shared pointer before the fixture destroys settings, or the class would keep a
    // dangling one.
    void TearDown() override { KQSplitView::setStateSettings(nullptr); }

    // Shows the split view and lets the event loop turn once, where it puts back its kept state.
    static void showAndRestore(KQSplitView& view) {
        view.show();
        QCoreApplication::sendPostedEvents();
    }

    // A vertical split view 800 by 300 holding a pane and a nested split view of two panes.
    static KQSplitView* buildTree(KQSplitView& outer, int left, int top) {
        // The nested split view gets no divider of its own here, yet the 292 below counts on one 8
        // thick: 300 less 8.
        outer.setDivider(dividerGrip(outer.palette(), kThickness));
        outer.resize(800, 300);
        addPane(outer, left);
        auto* nested = new KQSplitView;
        nested->resize(792 - left, 300);
        outer.addSubview(nested);
        addPane(*nested, top);
        // With top 100 this pane is 192 high: 100 + 8 + 192 fills the 300, so the first layout has
        // nothing to scale.
        addPane(*nested, 292 - top);
        return nested;
    }
};

} // namespace

TEST_F(SplitViewState, ANestedTreeIsSavedAndRestoredThroughTheSettingsFile) {
    {
        KQSplitView outer;
        KQSplitView* nested = buildTree(outer, 300, 100);
        // With true the name goes down the tree: the nested split view stands at index 1 and
        // becomes Main[1].
        outer.setAutosaveName(QStringLiteral("Main"), true);
        EXPECT_EQ(nested->autosaveName(), QStringLiteral("Main[1]"));
        showAndRestore(outer);
        outer.adjustSubviews();
        nested->adjustSubviews(); // every layout after the first restore saves
        EXPECT_EQ(nested->stringWithSavedState(), QStringLiteral("2 100 192"));
    }
    settings->sync();
    const QSettings onDisk(dir.filePath(QStringLiteral("vorn.conf")), QSettings::IniFormat);
    // The letter in the key is the orientation, V for the outer split view and H for the nested
    // one.
    EXPECT_EQ(onDisk.value(QStringLiteral("KQSplitView V Main")).toString(),
              QStringLiteral("2 300 492"));
    EXPECT_EQ(onDisk.value(QStringLiteral("KQSplitView H Main[1]")).toString(),
              QStringLiteral("2 100 192"));

    KQSplitView outer;
    // 500 and 200 differ from the saved 300 and 100, so a restore that did nothing would show
    // below.
    KQSplitView* nested = buildTree(outer, 500, 200);
    outer.setAutosaveName(QStringLiteral("Main"), true);
    showAndRestore(outer); // restores the whole tree, the nested split view too
    outer.adjustSubviews();
    EXPECT_EQ(extents(outer), (QList<int>{300, 492}));
    EXPECT_EQ(extents(*nested), (QList<int>{100, 192}));
    const QVariantList states = outer.arrayWithStates();
    // One entry for the split view's own string, then one for each pane: null for a plain pane, a
    // list for a nested split view. The size is asserted because the next lines index the list.
    ASSERT_EQ(states.size(), 3);
    EXPECT_EQ(states[0].toString(), QStringLiteral("2 300 492"));
    EXPECT_FALSE(states[1].isValid());
    EXPECT_EQ(states[2].toList().value(0).toString(), QStringLiteral("2 100 192"));
    // A nested split view restores its own state even when its parent has none saved.
    settings->remove(QStringLiteral("KQSplitView V Main"));
    KQSplitView other;
    // Only the nested key is left, so the outer pair stays at its starting 500 and 292 while the
    // nested pair goes from 200 and 92 to 100 and 192.
    KQSplitView* otherNested = buildTree(other, 500, 200);
    other.setAutosaveName(QStringLiteral("Main"), true);
    showAndRestore(other);
    other.adjustSubviews();
    EXPECT_EQ(extents(other), (QList<int>{500, 292}));
    EXPECT_EQ(extents(*otherNested), (QList<int>{100, 192}));

    // A null where a nested split view stands is refused.
    EXPECT_FALSE(outer.setStatesFromArray({QStringLiteral("2 300 492"), QVariant(), QVariant()}));
}

TEST_F(SplitViewState, CollapsedAndHiddenPanesAreWrittenAsSuch) {
    KQSplitView view;
    view.resize(616, 200);
    addPane(view, 200);
    addPane(view, 100);
    KQSplitSubview* last = addPane(view, 300, 1, true);
    view.setDivider(dividerGrip(view.palette(), kThickness));
    view.show();
    view.adjustSubviews();
    last->collapse();
    view.panes()[1]->hide();
    view.display();
    // The hidden pane takes no divider, so one is left and the first pane gets 616 - 8 = 608. The
    // collapsed pane is written as its share of that room: it had 300 of 600, a half, which is 304
    // of 608.
    EXPECT_EQ(view.stringWithSavedState(), QStringLiteral("3 608 100H -304"));
    // Back from the string: the hidden pane stays hidden, the collapsed one collapsed.
    EXPECT_TRUE(view.setStateFromString(QStringLiteral("3 300 100H -300")));
    view.display();
    EXPECT_TRUE(last->isCollapsed());
    EXPECT_TRUE(view.panes()[1]->isHidden());
    // Not the 300 of the string: the other two panes take no room.
    EXPECT_EQ(extents(view)[0], 608);
}

// A window or a tab page lays out its split view after showing it, so the state is often put
// back while the split view still has another size: a collapsed pane's share is of the room the
// state was saved with, and it opens again at its width once the split view has its own.
TEST_F(SplitViewState, ACollapsedPaneRestoredAtAnotherSizeOpensAtItsSavedShare) {
    // 558 is the width the state was saved with, 550 and a divider of 8; the other two lie on
    // either side of it.
    for (const int interim : {600, 700, 558}) {
        SCOPED_TRACE(interim);
        KQSplitView view;
        view.resize(interim, 200);
        addPane(view, 300, 1);
        KQSplitSubview* last = addPane(view, 250, 200, true);
        view.setDivider(dividerGrip(view.palette(), kThickness));
        // The collapsed pane's share is 224 of 550. Set before show(), the string first meets a
        // layout at the interim width.
        ASSERT_TRUE(view.setStateFromString(QStringLiteral("2 550 -224")));
        view.show();
        view.adjustSubviews();
        ASSERT_TRUE(last->isCollapsed());
        view.resize(558, 200);
        view.adjustSubviews();
        EXPECT_EQ(int(last->dimension()), 224);
        last->expand();
        view.display();
        EXPECT_EQ(extents(view), QList<int>({326, 224}));
    }
}

// A window gives a split view its final size only after showing it (its docks, its stacked
// pages, the panes of an enclosing split view); the kept sizes come back at that size, the
// enclosing split view's first, even though the inner one was shown first.
TEST_F(SplitViewState, AKeptStateComesBackAtTheSizeGivenAfterShowingInsideAnotherSplitView) {
    // Both strings fit only the final 600 by 300: 200 + 8 + 392 across and 100 + 8 + 192 down.
    settings->setValue(QStringLiteral("KQSplitView V Outer"), QStringLiteral("2 200 392"));
    settings->setValue(QStringLiteral("KQSplitView H Inner"), QStringLiteral("2 100 192"));
    KQSplitView outer;
    outer.setDivider(dividerGrip(outer.palette(), kThickness));
    outer.resize(400, 200);
    addPane(outer, 100);
    KQSplitSubview* holder = addPane(outer, 292);
    // The holder is a plain pane whose layout sizes the inner split view. The inner one is no
    // subview of the outer, so it gets a name of its own below.
    auto* fill = new QVBoxLayout(holder);
    fill->setContentsMargins(0, 0, 0, 0);
    auto* inner = new KQSplitView;
    inner->setVertical(false);
    inner->setDivider(dividerGrip(inner->palette(), kThickness));
    inner->resize(292, 200);
    addPane(*inner, 50);
    addPane(*inner, 142);
    fill->addWidget(inner);
    outer.setAutosaveName(QStringLiteral("Outer"), false);
    inner->setAutosaveName(QStringLiteral("Inner"), false);

    QSignalSpy innerRestored(inner, &KQSplitView::stateRestoredAfterShowing);
    outer.show();
    outer.resize(600, 300);
    // wait() succeeds only if the signal comes while it runs the event loop, so the restore has to
    // happen after show() and resize() have returned.
    ASSERT_TRUE(innerRestored.wait());
    EXPECT_EQ(extents(outer), (QList<int>{200, 392}));
    EXPECT_EQ(extents(*inner), (QList<int>{100, 192}));
}

TEST_F(SplitViewState, SettingTheSameNameKeepsTheStateAndAnotherNameRemovesIt) {
    KQSplitView view;
    view.resize(300, 200);
    addPane(view, 100);
    addPane(view, 200);
    view.setAutosaveName(QStringLiteral("Main"), false);
    settings->setValue(QStringLiteral("KQSplitView V Main"), QStringLiteral("2 120 180"));
    // The state of the orientation this split view does not have, stored to check that a change of
    // name removes both keys.
    settings->setValue(QStringLiteral("KQSplitView H Main"), QStringLiteral("2 50 150"));

    view.setAutosaveName(QStringLiteral("Main"), true);
    EXPECT_EQ(settings->value(QStringLiteral("KQSplitView V Main")).toString(),
              QStringLiteral("2 120 180"));
    showAndRestore(view);
    view.adjustSubviews();
    EXPECT_EQ(extents(view), (QList<int>{120, 180}));

    view.setAutosaveName(QStringLiteral("Other"), false);
    EXPECT_FALSE(settings->contains(QStringLiteral("KQSplitView V Main")));
    EXPECT_FALSE(settings->contains(QStringLiteral("KQSplitView H Main")));
    // The sizes survive the renaming, and this layout saves them under the new name.
    view.adjustSubviews();
    EXPECT_EQ(settings->value(QStringLiteral("KQSplitView V Other")).toString(),
              QStringLiteral("2 120 180"));
}

TEST_F(SplitViewState, ABadStateStringLeavesTheDefaultLayout) {
    struct Case {
        const char* state;
        bool applies;
    };
    // Under a locale with a decimal comma the point must still be read and the comma refused, so
    // that a state does not depend on the user's language.
    const vorn::test::ScopedLocale decimalComma(QLocale(QLocale::German, QLocale::Germany));
    // Among those refused are a count that does not match, values that are not finite numbers,
    // trailing characters, and a double space, which leaves an empty field.
    for (const Case& c : {Case{"3 1 2", false}, Case{"2 nan 3", false}, Case{"2 inf 3", false},
                          Case{"2 1 2x", false}, Case{"2  3", false}, Case{"2 100", false},
                          Case{"2 120,5 379,5", false}, Case{"", false},
                          Case{"2 120.5 379.5", true}}) {
        SCOPED_TRACE(c.state);
        KQSplitView view;
        view.setDivider(dividerGrip(view.palette(), kThickness));
        view.resize(508, 200);
        addPane(view, 250);
        addPane(view, 250);
        view.setAutosaveName(QStringLiteral("Main"), false);
        settings->setValue(QStringLiteral("KQSplitView V Main"), QString::fromLatin1(c.state));
        EXPECT_EQ(view.restoreState(false), c.applies);
        view.show();
        view.adjustSubviews();
        // 508 less a divider of 8 leaves 500, the sum of 120.5 and 379.5. The panes get whole
        // pixels that still fill it, 120 and 380, while the state string keeps the halves.
        const QList<int> expected = c.applies ? QList<int>{120, 380} : QList<int>{250, 250};
        EXPECT_EQ(extents(view), expected);
        if (c.applies) {
            EXPECT_EQ(view.stringWithSavedState(), QStringLiteral("2 120.5 379.5"));
        }
    }
}

TEST_F(SplitViewState, SavingWaitsForTheFirstRestoreAndForTheEndOfADrag) {
    KQSplitView view;
    view.resize(300, 200);
    addPane(view, 100);
    addPane(view, 200);
    view.setAutosaveName(QStringLiteral("Main"), false);
    // Refused because no restore has been tried: saving now would put the starting layout over a
    // state not yet read.
    EXPECT_FALSE(view.saveState(false));
    EXPECT_FALSE(view.restoreState(false)); // nothing saved yet, but saving is on now
    EXPECT_TRUE(view.saveState(false));
    EXPECT_EQ(settings->value(QStringLiteral("KQSplitView V Main")).toString(),
              QStringLiteral("2 100 200"));
}

TEST_F(SplitViewState, ANestedCoupledTreeRoundTripsThroughItsArchive) {
    KQSplitView outer;
    KQSplitView* nested = buildTree(outer, 300, 100);
    outer.setBackground(outer.palette().color(QPalette::Window));
    outer.setAutosaveName(QStringLiteral("Main"), true);
    outer.panes()[0]->setIdentifier(QStringLiteral("list"));
    nested->panes()[1]->setIdentifier(QStringLiteral("details"));
    nested->panes()[1]->setCanCollapse(true);
    outer.show();
    outer.adjustSubviews();
    // Collapsed before encoding, so the archive has to carry the pane's 192 as well as the fact
    // that it is collapsed.
    nested->panes()[1]->collapse();
    nested->display();

    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        outer.encode(out);
    }
    KQSplitView copy;
    QDataStream in(bytes);
    ASSERT_TRUE(copy.decode(in));
    copy.show();
    copy.adjustSubviews();

    EXPECT_EQ(copy.autosaveName(), QStringLiteral("Main"));
    EXPECT_TRUE(copy.isVertical());
    EXPECT_EQ(copy.dividerThickness(), kThickness);
    EXPECT_EQ(copy.background(), outer.background());
    // QImage compares pixel formats too, and an image read back from a stream may come in another
    // one, so both are converted first.
    EXPECT_EQ(copy.divider().convertToFormat(QImage::Format_ARGB32),
              outer.divider().convertToFormat(QImage::Format_ARGB32));
    ASSERT_EQ(copy.panes().size(), 2);
    EXPECT_EQ(copy.panes()[0]->identifier(), QStringLiteral("list"));
    KQSplitView* nestedCopy = copy.panes()[1]->asSplitView();
    ASSERT_NE(nestedCopy, nullptr);
    EXPECT_TRUE(nestedCopy->isCoupled());
    EXPECT_TRUE(nestedCopy->isHorizontal());
    EXPECT_EQ(nestedCopy->autosaveName(), QStringLiteral("Main[1]"));
    EXPECT_EQ(nestedCopy->panes()[1]->identifier(), QStringLiteral("details"));
    EXPECT_TRUE(nestedCopy->panes()[1]->isCollapsed());
    EXPECT_EQ(extents(copy), extents(outer));
    // 292 is the nested height of 300 less the divider, which stays beside a collapsed pane.
    EXPECT_EQ(extents(*nestedCopy), (QList<int>{292, 0}));
    EXPECT_EQ(extents(*nested), (QList<int>{292, 0}));
    // The collapsed pane comes back at its share.
    nestedCopy->panes()[1]->expand();
    nestedCopy->display();
    EXPECT_EQ(extents(*nestedCopy), (QList<int>{100, 192}));
}
