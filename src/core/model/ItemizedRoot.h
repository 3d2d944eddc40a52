#pragma once

#include "core/model/Root.h"

namespace vorn::model {

// A list of roots (its contained roots, by "order") synchronised as one virtual folder.
class ItemizedRoot : public Root {
public:
    // "Empty Itemized List", or "List: " with the members' leaf names.
    QString stringValue() const override;

    // Names each member after its leaf: a volume's name, else the last component of its path;
    // a name already taken by an earlier member gets "-1", "-2"... until it is free.
    void setSaveNames();

    // Opens each member in turn.
    bool open() override;
};

} // namespace vorn::model
