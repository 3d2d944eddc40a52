#pragma once

#include "core/fs/ItemAttributes.h"
#include "core/util/Error.h"
#include "core/util/Result.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vorn::engine {

class ConcreteItem;
class LookupThreads;

// The objects of a folder's children, looked up on every root ahead of the scan. The lookups
// run on the scan's lookup threads, the roots side by side, a share of names at a time in the
// order the scan takes them, while the scan decides the children before: the roots' file
// systems answer while the scan decides. The threads stay a bounded number of names ahead of
// the scan, hand over each answer as soon as it is in, and the scan looks up a share nobody has
// started rather than wait.
// Each answer is what the folder's concreteChildNamed would have given at that moment, and is
// taken once. The threads make the lookups' calls and take the snapshots where they can, into
// snapshots the lookups keep: the objects are made by the scan's thread, which keeps and frees
// them and hands the snapshots it drops back in their place, so that no thread waits on another
// for memory.
class ChildLookups {
public:
    // Starts looking up every name in every folder (null where the root has no folder). The
    // folders and names must stay as they are while this lives.
    ChildLookups(LookupThreads& threads, std::span<ConcreteItem* const> folders,
                 std::span<const std::string> names);
    // Waits for lookups still running.
    ~ChildLookups();
    ChildLookups(const ChildLookups&) = delete;
    ChildLookups& operator=(const ChildLookups&) = delete;

    // Whether the folders can be looked in from other threads: plain objects of a root, not
    // reached through links (none is asked to follow links either).
    static bool canLookUpAhead(std::span<ConcreteItem* const> folders, bool resolvingLinks);

    // The object of names[index] on root `root`, or null (no error) when it has none there.
    // Taken in the order of the names; only from the thread that made this.
    Result<std::unique_ptr<ConcreteItem>> take(std::size_t index, int root);
    // The snapshot captured for names[index] on root `root`, for a look before the object is
    // taken: none while the lookup isn't done; null where it made no snapshot to hand over (no
    // such child, a failure, an object the lookup made itself).
    std::optional<const fs::ItemAttributes*> capturedIfDone(std::size_t index, int root) const;
    // Frees the lookup threads for another job (a child folder's): they finish the share they
    // hold and start no other until the next take.
    void pause();

    // Names looked up ahead of the one the scan takes: enough to keep the threads busy, few
    // enough that what their objects hold stays small beside the tree.
    static constexpr std::size_t kWindow = 1024;

private:
    // One name's answer on one root: none, the snapshot captured for the scan's thread to make
    // the object of, or the object itself where it had to be made on the thread that looked
    // (or a failure).
    struct Slot {
        enum class Answer : uint8_t { None, Captured, Made };
        Answer answer = Answer::None;
        std::unique_ptr<fs::ItemAttributes> captured;
        std::unique_ptr<ConcreteItem> found;
        std::unique_ptr<Error> failed;
    };
    // The slots of a folder's lookups, kept by the scan's thread from one folder to the next:
    // the snapshots in them keep the buffers they grew.
    struct Slots {
        std::unique_ptr<Slot[]> array;
        std::size_t size = 0;
    };
    static Slots takeSlots(std::size_t size);
    static void giveBackSlots(Slots given);
    static std::vector<Slots>& keptSlots();
    // The slot's snapshot to capture into: the one it holds, or a new one.
    static fs::ItemAttributes& capturedInto(Slot& slot);

    // Looks up shares on a lookup thread until none is left below the window.
    void work();
    void lookUpShare(std::size_t share);
    std::size_t shareOf(std::size_t index, std::size_t root) const;
    // Names at most a window apart share no slot: the threads never look further ahead. Each
    // root's slots lie together: the roots' shares of the same names are looked up at once by
    // different threads, which then write apart.
    Slot& slotOf(std::size_t index, std::size_t root) const {
        return slots_.array[root * slotNames_ + index % slotNames_];
    }
    // Hands the work left to the threads again after a pause, or once they stopped at the
    // window's end and the scan has moved on.
    void resumeIfIdle();

    LookupThreads& threads_;
    const std::span<ConcreteItem* const> folders_;
    const std::span<const std::string> names_;
    const std::size_t shares_;
    // The answers of the names in the window, per root.
    const std::size_t slotNames_;
    Slots slots_;
    // Names of each share looked up so far, each count in a cache line of its own: the threads
    // count up side by side.
    struct alignas(64) Progress {
        std::atomic<uint32_t> names{0};
    };
    std::unique_ptr<Progress[]> progress_;
    // The next share nobody has claimed, and the end of those the threads may claim.
    std::atomic<std::size_t> nextShare_{0};
    std::atomic<std::size_t> limit_{0};
    std::atomic<bool> paused_{false};
    // The scan sleeps on a name a thread is still looking up.
    std::atomic<bool> scanWaits_{false};
};

} // namespace vorn::engine
