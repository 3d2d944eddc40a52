#pragma once

namespace vorn::widgets {

// What a CornerHighlightView asks of the widget it sits in: whether that widget, the root well,
// is enabled. The view draws the flat accent of a disabled well when its parent says no; a
// parent that is not a host leaves the accent blue.
class HighlightHost {
public:
    virtual ~HighlightHost() = default;
    virtual bool isHostEnabled() const = 0;
};

} // namespace vorn::widgets
