/*
 * Lists a child folder of each root on a second thread while the scanning thread goes on with
 * other work. start posts a job that opens the child under each held descriptor and fills a vector
 * of its own; take or drop then waits for that job and clears started_, which makes room for the
 * next child. mutex_ guards the handover of listed_ and finished_ between the two threads.
 */
#include "engine/scan/ListingAhead.h"

#include "core/util/UniqueFd.h"
#include "engine/items/ConcreteItem.h"
#include "engine/items/ConcreteItemAccess.h"
#include "engine/items/FolderNames.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <typeinfo>

namespace vorn::engine {

// thread_ is the last member declared, so the mutex, the queue and stopping_ exist before serve
// touches them.
FolderLister::FolderLister() : thread_([this] { serve(); }) {}

FolderLister::~FolderLister() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void FolderLister::post(std::function<void()> job) {
    {
        const std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void FolderLister::serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        // Leaving only on an empty queue, not on stopping_ alone, lets the destructor's join wait
        // for jobs already posted.
        if (jobs_.empty()) return;
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        // Unlocked while the job runs, so post doesn't block for the length of a listing.
        lock.unlock();
        job();
        lock.lock();
    }
}

namespace {

// The child folder `name` of the open folder, listed as ConcreteItem::childrenNames lists an
// unencrypted folder; none when it is no folder or can't be read whole.
std::optional<ListingAhead::Listed> listChild(int folderFd, const std::string& name) {
    const UniqueFd folder(
        ::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (!folder.isValid() || ::fstat(folder.get(), &st) != 0) return std::nullopt;
    ListingAhead::Listed listed{st.st_dev, st.st_ino, {}};
    if (readFolderNames(folder.get(), listed.names) != 0) return std::nullopt;
    return listed;
}

} // namespace

ListingAhead::ListingAhead(FolderLister& lister, std::span<ConcreteItem* const> folders)
    : lister_(lister), folderFds_(folders.size(), -1) {
    for (std::size_t root = 0; root < folders.size(); ++root)
        if (folders[root]) folderFds_[root] = ConcreteItemAccess::heldFd(*folders[root]);
}

ListingAhead::~ListingAhead() {
    // The posted job uses this object's members, so they must outlive it.
    waitUntilDone();
}

bool ListingAhead::canListAhead(std::span<ConcreteItem* const> folders) {
    for (const ConcreteItem* folder : folders)
        if (folder && (typeid(*folder) != typeid(ConcreteItem) || folder->isReadOnly() ||
                       folder->namesCarrySuffix() || ConcreteItemAccess::heldFd(*folder) < 0))
            return false;
    return true;
}

void ListingAhead::start(std::size_t index, const std::string& name) {
    // An earlier listing neither taken nor dropped makes this call do nothing.
    if (started_) return;
    started_ = index;
    // started_ is cleared only after waitUntilDone, so no job is running here and these members
    // can be written without the mutex.
    finished_ = false;
    listed_.assign(folderFds_.size(), std::nullopt);
    lister_.post([this, name] {
        std::vector<std::optional<Listed>> listed(folderFds_.size());
        for (std::size_t root = 0; root < folderFds_.size(); ++root)
            if (folderFds_[root] >= 0) listed[root] = listChild(folderFds_[root], name);
        const std::lock_guard lock(mutex_);
        listed_ = std::move(listed);
        finished_ = true;
        done_.notify_one();
    });
}

void ListingAhead::waitUntilDone() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return finished_; });
}

std::vector<std::optional<ListingAhead::Listed>> ListingAhead::take(std::size_t index) {
    // A mismatch leaves the listing in place: after start(5), take(3) returns empty and take(5)
    // still gets the names.
    if (started_ != index) return {};
    waitUntilDone();
    started_.reset();
    return std::move(listed_);
}

void ListingAhead::drop() {
    waitUntilDone();
    started_.reset();
    listed_.clear();
}

} // namespace vorn::engine
