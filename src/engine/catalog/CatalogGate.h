#pragma once

#include <condition_variable>
#include <mutex>

namespace vorn::engine {

// Holds the reading of a catalog's tree back until the run knows whether it wants the tree: a
// run whose Stillpass data records no change lists nothing, and reading a large catalog's tree
// would be most of what it does. The first opening decides; every later one is ignored, so
// whoever needs the catalog first (the run's answer, its first use, the end of the script) lets
// the reading go on, and none waits for another.
class CatalogGate {
public:
    // Lets the reading go on, with or without the tree.
    void open(bool treeWanted);
    // On the reading thread: waits until the gate is open; whether the tree is wanted.
    bool waitUntilOpen();

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
    bool treeWanted_ = true;
};

} // namespace vorn::engine
