#pragma once

#include <vector>

namespace vorn::widgets {

// One pane of a split view as the layout sees it: its extent along the split view's axis in
// whole pixels (0 or less when collapsed), the sub-pixel part of its share kept between layouts,
// its limits, and what the layout may do with it.
struct SplitPaneRecord {
    float dimension = 0.0f;
    double fraction = 0.0;
    float minDimension = 1.0f;
    float maxDimension = 1000000.0f;
    bool hidden = false;      // neither moved nor counted
    bool canCollapse = false; // the layout may collapse it when the rest does not fit
    bool animating = false;   // keeps its dimension while it animates
};

// Where a layout puts the panes along the axis, and how large it makes them.
struct SplitLayoutResult {
    std::vector<SplitPaneRecord> panes; // dimension and fraction updated; hidden ones unchanged
    std::vector<float> origins;         // per pane along the axis; hidden panes keep 0
    std::vector<float> dividerOrigins;  // one per gap between visible panes
    float boundsDimension = 0.0f;       // the split view's own extent (changes in a scroll view)
    float available = 0.0f;             // the room the visible panes share
};

struct SplitLayoutOptions {
    float dividerThickness = 0.0f;
    int excepted = -1;           // index of the pane whose dimension the layout tries to keep
    bool inScrollView = false;   // the split view fits its panes instead of the other way round
    bool clearFractions = false; // every open pane's fraction becomes 0
};

// The layout pass of a split view over its panes, in order. Shares are scaled to the room as
// whole pixels plus remainders, limits are honoured by constraining panes, panes are collapsed
// or opened in turn when the limits can't otherwise be met, and whatever whole pixel is left
// goes to the last open pane. Nothing ever ends with a negative size or outside the bounds.
SplitLayoutResult layOutSplitPanes(std::vector<SplitPaneRecord> panes, float boundsDimension,
                                   const SplitLayoutOptions& options);

} // namespace vorn::widgets
