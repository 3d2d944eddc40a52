/*
 * Tests layOutSplitPanes on plain records, with no widgets involved. The table lists starting
 * panes, one or more bounds and the sizes expected at the end; the parameterized test feeds each
 * result into the next layout, so rounding remainders travel along, and then checks rules that
 * hold for all cases. Two separate tests check where panes and dividers are placed.
 */
#include "widgets/SplitLayout.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

using namespace vorn::widgets;

namespace {

// A dimension of 0 makes a collapsed pane.
SplitPaneRecord pane(float dimension, float minimum = 1, float maximum = 1000000,
                     bool canCollapse = false) {
    SplitPaneRecord r;
    r.dimension = dimension;
    r.minDimension = minimum;
    r.maxDimension = maximum;
    r.canCollapse = canCollapse;
    return r;
}

SplitPaneRecord hidden(float dimension) {
    SplitPaneRecord r = pane(dimension);
    r.hidden = true;
    return r;
}

struct LayoutCase {
    std::string name;
    std::vector<SplitPaneRecord> panes;
    std::vector<float> boundsSeries; // laid out at each in turn, each result fed to the next
    SplitLayoutOptions options;
    std::vector<float> dimensions;   // after the last layout
    std::vector<double> fractions;   // empty: not checked
};

std::vector<LayoutCase> cases() {
    SplitLayoutOptions withDividers;
    // Two dividers of 6 take 12 of the 307. Each open pane is due 147.5; the first gets 147 and
    // the last open one 148, while the collapsed third pane stays at 0.
    withDividers.dividerThickness = 6;
    SplitLayoutOptions keepFirst;
    // An index: pane 0 keeps its 100 and the other takes the remaining 300 of 400.
    keepFirst.excepted = 0;
    SplitLayoutOptions scroll;
    scroll.inScrollView = true;
    scroll.dividerThickness = 4;
    SplitLayoutOptions clear;
    clear.clearFractions = true;
    // The first case splits 301 in the ratio 1 to 2: 100.33 and 200.67 become 100 and 201, with
    // +1/3 and -1/3 kept as fractions. Fed back in, such remainders let the second case return
    // from 311 to exactly 100 and 200.
    return {
        {"one more pixel is shared as whole pixels plus remainders",
         {pane(100), pane(200)}, {301}, {}, {100, 201}, {1.0 / 3, -1.0 / 3}},
        {"small resizes there and back don't make panes creep",
         {pane(100), pane(200)}, {301, 302, 305, 297, 290, 311, 300}, {}, {100, 200}, {0, 0}},
        {"a pane stops at its minimum and the others share the rest",
         {pane(100, 100), pane(200)}, {150}, {}, {100, 50}, {0, 0}},
        {"a pane stops at its maximum and the others take the rest",
         {pane(100, 1, 120), pane(200)}, {600}, {}, {120, 480}, {0, 0}},
        {"dividers take their room and the last open pane the whole-pixel rest",
         {pane(100), pane(100), pane(0)}, {307}, withDividers, {147, 148, 0}, {}},
        {"the excepted pane keeps its dimension",
         {pane(100), pane(200)}, {400}, keepFirst, {100, 300}, {}},
        {"constrained collapsible panes collapse when the minimums don't fit",
         {pane(100, 100, 1000000, true), pane(100, 100)}, {150}, {}, {0, 150}, {}},
        {"when every pane is collapsed the one with the smallest minimum opens",
         {pane(0, 50), pane(0, 20), pane(0, 30)}, {200}, {}, {0, 200, 0}, {}},
        {"a collapsed pane opens at its minimum when the others can't fill the room",
         {pane(0, 80), pane(100, 1, 120)}, {300}, {}, {180, 120}, {0, 0}},
        {"hidden panes are neither moved nor counted",
         {pane(100), hidden(40), pane(100)}, {300}, {}, {150, 40, 150}, {}},
        {"cleared fractions leave whole pixels",
         {pane(100), pane(200)}, {301}, clear, {100, 201}, {0, 0}},
        {"minimums larger than the room end at zero, never negative, never outside",
         {pane(100, 100), pane(100, 100), pane(100, 100)}, {150}, {}, {100, 50, 0}, {}},
        {"in a scroll view the split view fits its panes and their dividers",
         {pane(100), pane(50), pane(0)}, {999}, scroll, {100, 50, 0}, {}},
    };
}

class SplitViewLayoutTable : public testing::TestWithParam<LayoutCase> {};

} // namespace

TEST_P(SplitViewLayoutTable, EndsWithTheExpectedSizes) {
    const LayoutCase& c = GetParam();
    std::vector<SplitPaneRecord> panes = c.panes;
    SplitLayoutResult result;
    for (float bounds : c.boundsSeries) {
        result = layOutSplitPanes(panes, bounds, c.options);
        panes = result.panes;
    }
    // Fatal on a mismatch, since the loop below indexes both vectors.
    ASSERT_EQ(result.panes.size(), c.dimensions.size());
    for (size_t i = 0; i < c.dimensions.size(); ++i) {
        EXPECT_FLOAT_EQ(result.panes[i].dimension, c.dimensions[i]) << "pane " << i;
        if (!c.fractions.empty()) {
            EXPECT_NEAR(result.panes[i].fraction, c.fractions[i], 1e-9) << "pane " << i;
        }
    }
    // Whatever the case, every pane and divider lies inside the bounds and none is negative.
    const float bounds = result.boundsDimension;
    // The bounds come from the result because a scroll view replaces those passed in: 999 becomes
    // 100 + 50 + 0 + 2 * 4 = 158.
    for (size_t i = 0; i < result.panes.size(); ++i) {
        if (result.panes[i].hidden) continue;
        EXPECT_GE(result.panes[i].dimension, 0.0f);
        EXPECT_GE(result.origins[i], 0.0f);
        EXPECT_LE(result.origins[i] + result.panes[i].dimension, bounds);
    }
    for (float origin : result.dividerOrigins)
        EXPECT_LE(origin, bounds);
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitViewLayoutTable, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<LayoutCase>& info) {
                             // gtest accepts only letters, digits and underscores in these names
                             // and needs them distinct, so case names must still differ after
                             // spaces and punctuation are dropped.
                             std::string name;
                             // The cast keeps negative char values away from isalnum, where they
                             // are undefined behaviour.
                             for (char ch : info.param.name)
                                 if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
                             return name;
                         });

TEST(SplitViewLayout, PlacesPanesAndDividersOneAfterTheOther) {
    SplitLayoutOptions options;
    options.dividerThickness = 5;
    const SplitLayoutResult result =
        layOutSplitPanes({pane(100), hidden(30), pane(0), pane(200)}, 310, options);
    // The collapsed pane still has its slot between two dividers.
    EXPECT_EQ(result.origins, (std::vector<float>{0, 0, 105, 110}));
    // Two dividers of 5 leave 300 of 310. The first pane ends at 100, its divider at 105; the
    // collapsed pane sits there with width 0, the next divider runs to 110 and the last pane to
    // 310. The hidden pane gets origin 0 and no divider.
    EXPECT_EQ(result.dividerOrigins, (std::vector<float>{100, 105}));
    EXPECT_FLOAT_EQ(result.available, 300);
}

TEST(SplitViewLayout, InAScrollViewTheBoundsBecomeThePanesAndDividers) {
    SplitLayoutOptions options;
    options.inScrollView = true;
    options.dividerThickness = 4;
    const SplitLayoutResult result = layOutSplitPanes({pane(100), pane(50)}, 999, options);
    EXPECT_FLOAT_EQ(result.boundsDimension, 154);
    EXPECT_EQ(result.origins, (std::vector<float>{0, 104}));
}
