#pragma once

#include "core/util/Result.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vorn::engine {

class ConcreteItem;
class LookupThreads;

// The objects of a batch of a folder's children, looked up on every root before the children
// are scanned. The lookups run on the scan's lookup threads, the roots side by side, and for all
// but a folder's first batch while the scan still works through the batch before: the roots'
// file systems answer while the scan decides. Each answer is what the folder's
// concreteChildNamed would have given at that moment, and is taken once.
class ChildLookups {
public:
    explicit ChildLookups(LookupThreads& threads) : threads_(threads) {}
    // Waits for lookups still running.
    ~ChildLookups();
    ChildLookups(const ChildLookups&) = delete;
    ChildLookups& operator=(const ChildLookups&) = delete;

    // Whether the folders can be looked in from other threads: plain objects of a root, not
    // reached through links (none is asked to follow links either).
    static bool canLookUpAhead(std::span<ConcreteItem* const> folders, bool resolvingLinks);

    // Looks up every name in every folder (null where the root has no folder), with this
    // thread's help, and returns when all are done.
    void lookUp(std::span<ConcreteItem* const> folders, std::span<const std::string> names);
    // The same on the lookup threads alone, returning at once. The folders and names must stay
    // as they are until the answers are taken.
    void startLookingUp(std::span<ConcreteItem* const> folders, std::span<const std::string> names);
    // The object of names[index] on root `root`, or null (no error) when it has none there.
    Result<std::unique_ptr<ConcreteItem>> take(std::size_t index, int root);

private:
    void prepare(std::span<ConcreteItem* const> folders, std::span<const std::string> names);
    // Looks up shares of the batch until none is left.
    void work();

    LookupThreads& threads_;
    bool running_ = false;
    std::span<ConcreteItem* const> folders_;
    std::span<const std::string> names_;
    std::atomic<std::size_t> nextShare_{0};
    std::vector<Result<std::unique_ptr<ConcreteItem>>> found_;
};

} // namespace vorn::engine
