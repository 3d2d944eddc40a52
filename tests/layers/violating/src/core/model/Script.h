#pragma once

#include "engine/items/Item.h"

namespace vorn {
class Item; // a forward declaration counts too
}

namespace vorn::model {

// A comment may say Item, and so may "Item vanished".
class Script {
    vorn::engine::ItemAction action;
    int ItemCount = 0;
};

} // namespace vorn::model
