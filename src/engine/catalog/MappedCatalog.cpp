#include "engine/catalog/MappedCatalog.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>

namespace vorn::engine {

// A mapped catalog as the signal handler sees it. The handler can't tell which lease broke (the
// signal doesn't say without a handler of its own kind for every file), so it takes every
// mapping alive as broken: a false alarm costs a second read of a file, nothing more.
struct MappedCatalog::Slot {
    std::atomic<bool> taken{false};
    std::atomic<bool> broken{false};
    // Where the file is mapped, once it is; null again before it is unmapped.
    std::atomic<void*> data{nullptr};
    std::atomic<std::size_t> size{0};
    // Handlers between reading data and being done with the address it gave.
    std::atomic<int> users{0};
};

namespace {

static_assert(std::atomic<void*>::is_always_lock_free && std::atomic<int>::is_always_lock_free &&
                  std::atomic<bool>::is_always_lock_free,
              "the lease's signal handler uses these atomics");

// More catalogs than are ever read at once; one more is read whole. Made before the program
// starts, so the signal handler never meets them half made.
constinit std::array<MappedCatalog::Slot, 16> gSlots;

// A lease is broken by a signal to its holder, SIGIO, which would end the process. Each mapping
// alive is replaced by zeroed memory of its size at the same address, so that no thread ever
// reads a page of the file after this (one truncated would end the process), and marked broken.
// Caught rather than ignored, because an ignored signal stays ignored in every program the
// engine starts (actions, mount tools, notices), and an ignored break would go unnoticed.
void leaseBroken(int) {
    const int savedErrno = errno;
    for (MappedCatalog::Slot& slot : gSlots) {
        if (!slot.taken.load()) continue;
        slot.broken.store(true);
        slot.users.fetch_add(1);
        if (void* data = slot.data.load())
            (void)::mmap(data, slot.size.load(), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED,
                         -1, 0);
        slot.users.fetch_sub(1);
    }
    errno = savedErrno;
}

bool catchLeaseBreaks() {
    static const bool caught = [] {
        struct sigaction current {};
        if (::sigaction(SIGIO, nullptr, &current) != 0) return false;
        if (current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN) return false;
        if (current.sa_flags & SA_SIGINFO) return false;
        struct sigaction caught {};
        caught.sa_handler = leaseBroken;
        caught.sa_flags = SA_RESTART;
        sigemptyset(&caught.sa_mask);
        return ::sigaction(SIGIO, &caught, nullptr) == 0;
    }();
    return caught;
}

MappedCatalog::Slot* takeSlot() {
    for (MappedCatalog::Slot& slot : gSlots) {
        bool free = false;
        if (slot.taken.compare_exchange_strong(free, true)) {
            slot.broken.store(false);
            return &slot;
        }
    }
    return nullptr;
}

// Forgets the mapping before it goes: a handler still holding its address is waited for, so
// that no zeroed memory is ever put where the mapping was once something else is there.
void releaseSlot(MappedCatalog::Slot& slot) {
    slot.data.store(nullptr);
    while (slot.users.load() != 0)
        sched_yield();
}

} // namespace

std::unique_ptr<MappedCatalog> MappedCatalog::map(int fd, std::size_t largest) {
    if (!catchLeaseBreaks()) return nullptr;
    Slot* slot = takeSlot();
    if (!slot) return nullptr;
    const auto giveUp = [fd, slot](bool leased) -> std::unique_ptr<MappedCatalog> {
        if (leased) (void)::fcntl(fd, F_SETLEASE, F_UNLCK);
        slot->taken.store(false);
        return nullptr;
    };
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) != 0) return giveUp(false);
    // Measured under the lease: nobody can change it any more.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
        std::size_t(st.st_size) > largest)
        return giveUp(true);
    const auto size = std::size_t(st.st_size);
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED) return giveUp(true);
    slot->size.store(size);
    slot->data.store(data);
    // A break before the handler knew the address left the file mapped: nothing was read yet.
    if (slot->broken.load()) {
        releaseSlot(*slot);
        ::munmap(data, size);
        return giveUp(true);
    }
    return std::unique_ptr<MappedCatalog>(new MappedCatalog(fd, *slot, data, size));
}

MappedCatalog::~MappedCatalog() {
    releaseSlot(slot_);
    ::munmap(data_, size_);
    (void)::fcntl(fd_, F_SETLEASE, F_UNLCK);
    slot_.taken.store(false);
}

QByteArray MappedCatalog::bytes() const {
    return QByteArray::fromRawData(static_cast<const char*>(data_), qsizetype(size_));
}

bool MappedCatalog::intact() const {
    return !slot_.broken.load();
}

void MappedCatalog::handBack() const {
    // A private mapping never written to: the pages come back from the file as they were (or,
    // once the lease broke, as the zeros put in its place).
    (void)::madvise(data_, size_, MADV_DONTNEED);
}

} // namespace vorn::engine
