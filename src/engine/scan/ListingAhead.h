#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace vorn::engine {

class ConcreteItem;

// One thread that lists folders for the scan while the scan works on something else; it runs
// what it is handed in order.
class FolderLister {
public:
    FolderLister();
    // Runs what it was handed first.
    ~FolderLister();
    FolderLister(const FolderLister&) = delete;
    FolderLister& operator=(const FolderLister&) = delete;

    void post(std::function<void()> job);

private:
    void serve();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

// The listing of a child folder of the folder being scanned, made on the lister's thread while
// the scan decides the children before it: when the scan reaches that folder, its names are
// there. Each root's child is opened through the folder held open on that root, without
// following a link; the scan takes a listing only for the very object it made of that child
// (same device and inode), and lists for itself otherwise.
class ListingAhead {
public:
    // What one root's child folder held when it was listed.
    struct Listed {
        dev_t device = 0;
        ino_t inode = 0;
        std::vector<std::string> names;
    };

    // Folders of the roots (null where a root has none), held open while this lives.
    ListingAhead(FolderLister& lister, std::span<ConcreteItem* const> folders);
    // Waits for a listing still being made.
    ~ListingAhead();
    ListingAhead(const ListingAhead&) = delete;
    ListingAhead& operator=(const ListingAhead&) = delete;

    // Whether the folders can be listed ahead: each held open, none encrypted (such a root
    // keeps its files under other names).
    static bool canListAhead(std::span<ConcreteItem* const> folders);

    // The child the listing was started for, if any.
    std::optional<std::size_t> started() const { return started_; }
    // Starts listing the child `name` (the index-th in scan order) on every root; one child at
    // a time.
    void start(std::size_t index, const std::string& name);
    // The listing of the index-th child, per root, once it is made; empty when it was not
    // started for that child. A root's is missing where its child couldn't be listed as a folder.
    std::vector<std::optional<Listed>> take(std::size_t index);
    // Lets go of a listing the scan passed without taking.
    void drop();
    // The first child not yet looked at for being a folder: each is looked at once.
    std::size_t& lookedAt() { return lookedAt_; }

private:
    void waitUntilDone();

    FolderLister& lister_;
    std::vector<int> folderFds_;
    std::optional<std::size_t> started_;
    std::size_t lookedAt_ = 0;
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = true;
    std::vector<std::optional<Listed>> listed_;
};

} // namespace vorn::engine
