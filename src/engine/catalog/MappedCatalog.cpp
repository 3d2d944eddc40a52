#include "engine/catalog/MappedCatalog.h"

#include <csignal>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

namespace vorn::engine {

namespace {

// A lease is broken by a signal to its holder, SIGIO, which would end the process. It is caught
// and nothing more: the one who breaks the lease waits until it is let go, which this process
// does as soon as the catalog is read. Caught rather than ignored, because an ignored signal
// stays ignored in every program the engine starts (actions, mount tools, notices).
void leaseBroken(int) {}

bool catchLeaseBreaks() {
    static const bool caught = [] {
        struct sigaction current {};
        if (::sigaction(SIGIO, nullptr, &current) != 0) return false;
        if (current.sa_handler == SIG_IGN) return true;
        if (current.sa_handler != SIG_DFL || (current.sa_flags & SA_SIGINFO)) return false;
        struct sigaction caught {};
        caught.sa_handler = leaseBroken;
        caught.sa_flags = SA_RESTART;
        sigemptyset(&caught.sa_mask);
        return ::sigaction(SIGIO, &caught, nullptr) == 0;
    }();
    return caught;
}

} // namespace

std::unique_ptr<MappedCatalog> MappedCatalog::map(int fd, std::size_t largest) {
    if (!catchLeaseBreaks()) return nullptr;
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) != 0) return nullptr;
    const auto unlease = [fd] { (void)::fcntl(fd, F_SETLEASE, F_UNLCK); };
    // Measured under the lease: nobody can change it any more.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
        std::size_t(st.st_size) > largest) {
        unlease();
        return nullptr;
    }
    const auto size = std::size_t(st.st_size);
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED) {
        unlease();
        return nullptr;
    }
    return std::unique_ptr<MappedCatalog>(new MappedCatalog(fd, data, size));
}

MappedCatalog::~MappedCatalog() {
    ::munmap(data_, size_);
    (void)::fcntl(fd_, F_SETLEASE, F_UNLCK);
}

QByteArray MappedCatalog::bytes() const {
    return QByteArray::fromRawData(static_cast<const char*>(data_), qsizetype(size_));
}

void MappedCatalog::handBack() const {
    // A private mapping never written to: the pages come back from the file as they were.
    (void)::madvise(data_, size_, MADV_DONTNEED);
}

} // namespace vorn::engine
