#pragma once

namespace vorn::engine {

// The preview window's node for an item. The item only keeps it alive and never calls it.
class ViewItem {
public:
    virtual ~ViewItem() = default;
};

} // namespace vorn::engine
