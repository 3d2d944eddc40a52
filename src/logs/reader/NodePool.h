#pragma once

#include "core/util/PoisonedMemory.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace vorn::logs {

// Objects of one type made one after the other in blocks, and destroyed together with the pool.
// A log's items and events are never destroyed one by one: a block for many of them spares each
// an allocation of its own, and the memory a large log takes is what most of its reading costs.
// Blocks start small (most logs are short) and double up to a bound. One thread makes objects.
// Where the build checks addresses, the part of a block not yet made is marked poisoned.
template <typename T> class NodePool {
public:
    NodePool() = default;
    NodePool(const NodePool&) = delete;
    NodePool& operator=(const NodePool&) = delete;
    ~NodePool() {
        for (Block& block : blocks_) {
            std::destroy_n(block.objects, block.used);
            unpoisonMemory(block.objects, block.size * sizeof(T));
            std::allocator<T>().deallocate(block.objects, block.size);
        }
    }

    template <typename... Args> T* make(Args&&... args) {
        if (blocks_.empty() || blocks_.back().used == blocks_.back().size) {
            const std::size_t size =
                blocks_.empty() ? kFirstBlock : std::min(blocks_.back().size * 2, kLargestBlock);
            blocks_.push_back(Block{std::allocator<T>().allocate(size), size, 0});
            poisonMemory(blocks_.back().objects, size * sizeof(T));
        }
        Block& block = blocks_.back();
        unpoisonMemory(block.objects + block.used, sizeof(T));
        T* made =
            ::new (static_cast<void*>(block.objects + block.used)) T(std::forward<Args>(args)...);
        ++block.used;
        return made;
    }

private:
    static constexpr std::size_t kFirstBlock = 16;
    static constexpr std::size_t kLargestBlock = 16384;

    struct Block {
        T* objects;
        std::size_t size;
        std::size_t used;
    };
    std::vector<Block> blocks_;
};

} // namespace vorn::logs
