#pragma once

#include <memory>

namespace vorn::store {

class OpenedStoreFile;

// How every connection to one store file behaves.
struct StoreOptions {
    // How long a statement waits for another connection's lock before failing with kStoreBusy.
    int busyTimeoutMs = 2000;
    // Every connection refuses a path whose file is a symbolic link: for a process running as
    // root that opens files in a folder other users can write to.
    bool refuseSymlink = false;
    // false: commits don't wait for the disk (a transaction stays all-or-nothing when the
    // process dies, but not when the system does). Only for files that are thrown away after a
    // system crash anyway.
    bool durable = true;
    // Set: every connection uses this open file instead of opening the store's path (see
    // OpenedStoreFile); the store's path is then the file's.
    std::shared_ptr<const OpenedStoreFile> openedFile = nullptr;
};

} // namespace vorn::store
