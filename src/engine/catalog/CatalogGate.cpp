/*
 * One thread sleeps until another settles, once, whether the tree is read; both flags change
 * together under the mutex before the wake-up.
 */
#include "engine/catalog/CatalogGate.h"

namespace vorn::engine {

void CatalogGate::open(bool treeWanted) {
    {
        const std::lock_guard lock(mutex_);
        if (open_) return;
        treeWanted_ = treeWanted;
        open_ = true;
    }
    opened_.notify_all();
}

bool CatalogGate::waitUntilOpen() {
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [this] { return open_; });
    return treeWanted_;
}

} // namespace vorn::engine
