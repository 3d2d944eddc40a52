#pragma once

namespace vorn::fs {
class ItemAttributes;
}

namespace vorn::engine {

// One root's file-system object of a scan item. The scanner's concrete kinds (file, folder,
// link, package...) derive from this; the tree only needs to own them and ask for their
// attributes.
class ConcreteItem {
public:
    virtual ~ConcreteItem() = default;
    // The object's metadata, or null when the object is not (or no longer) there.
    virtual const fs::ItemAttributes* attributes() const = 0;
};

} // namespace vorn::engine
