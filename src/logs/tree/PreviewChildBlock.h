#pragma once

#include "logs/tree/PreviewRowFacts.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

namespace vorn::logs {

class LogTreeItem;

// A preview folder's rows from its engine, held compactly: each row's facts side by side in one
// array, and a row object only for the few rows something asked one of (drawn, selected,
// inspected, unfolded, chosen for). A made row takes its facts over while it lives and gives them
// back when it goes, so a folder of 100,000 files holds no object per row. Places only grow: the
// engine's pages go in at the end.
class PreviewChildBlock {
public:
    int size() const { return int(facts_.size()); }
    void reserve(int count) { facts_.reserve(std::size_t(std::max(count, 0))); }
    void append(PreviewRowFacts facts) { facts_.push_back(std::move(facts)); }

    // The facts of a row held compactly; a made row's are its own.
    const PreviewRowFacts& facts(int place) const { return facts_[std::size_t(place)]; }
    // The row made for the place; none while the row is held compactly.
    LogTreeItem* made(int place) const;
    // The made row takes the place's facts over.
    PreviewRowFacts takeFacts(int place, std::shared_ptr<LogTreeItem> row);
    // The made row goes and its facts come back to the place.
    void giveBack(int place, PreviewRowFacts facts);
    // How many hold the made row, the block included; 0 for a row held compactly.
    long madeUseCount(int place) const;
    template <class Visit> void forEachMade(Visit visit) const {
        for (const auto& [place, row] : made_)
            visit(place, *row);
    }

private:
    std::vector<PreviewRowFacts> facts_;
    std::unordered_map<int, std::shared_ptr<LogTreeItem>> made_;
};

} // namespace vorn::logs
