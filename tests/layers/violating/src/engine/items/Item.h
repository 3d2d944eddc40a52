/*
 * Supplies an empty class and a single-value enum to its includers.
 */
#pragma once

namespace vorn::engine {

class Item {};
enum class ItemAction { Nothing };

} // namespace vorn::engine
