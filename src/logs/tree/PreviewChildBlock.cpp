/*
 * Moves a row's facts between their slot in the array and the row object made for that place, with
 * the map telling which places have such an object.
 */
#include "logs/tree/PreviewChildBlock.h"

#include "logs/tree/LogTreeItem.h"

namespace vorn::logs {

LogTreeItem* PreviewChildBlock::made(int place) const {
    const auto found = made_.find(place);
    return found == made_.end() ? nullptr : found->second.get();
}

PreviewRowFacts PreviewChildBlock::takeFacts(int place, std::shared_ptr<LogTreeItem> row) {
    made_[place] = std::move(row);
    // The slot stays in the array after the move, so later places do not shift.
    return std::move(facts_[std::size_t(place)]);
}

void PreviewChildBlock::giveBack(int place, PreviewRowFacts facts) {
    facts_[std::size_t(place)] = std::move(facts);
    // Drops only the block's share: the row object lives on while others hold it.
    made_.erase(place);
}

long PreviewChildBlock::madeUseCount(int place) const {
    const auto found = made_.find(place);
    return found == made_.end() ? 0 : found->second.use_count();
}

} // namespace vorn::logs
