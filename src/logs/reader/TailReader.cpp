#include "logs/reader/TailReader.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace vorn::logs {

TailReader::TailReader(int fd, Follow& follow) : fd_(fd), follow_(follow) {}

TailReader::~TailReader() = default;

std::size_t TailReader::readOn(void* destination, std::size_t count) {
    auto* out = static_cast<unsigned char*>(destination);
    std::size_t delivered = 0;
    unsigned endsInARow = 0;
    for (;;) {
        const std::size_t buffered = writeIdx_ - readIdx_;
        const std::size_t take = std::min(buffered, count - delivered);
        if (take > 0) {
            std::memcpy(out + delivered, buffer_.get() + readIdx_, take);
            readIdx_ += take;
            delivered += take;
        }
        if (readIdx_ == writeIdx_) readIdx_ = writeIdx_ = 0;
        if (delivered == count) return delivered;

        if (!buffer_) buffer_ = std::make_unique<unsigned char[]>(kBufferSize);
        // A read can hang (a file on a volume that stopped answering) as well as a pause.
        follow_.willWait();
        // What the writer's state was before this read: only a read made after the writer was
        // seen done, and finding nothing, is the true end. Otherwise the last entries written
        // just before the run ended would be lost.
        const bool wasInProgress = follow_.inProgress();
        ssize_t got;
        do {
            got = ::read(fd_, buffer_.get() + writeIdx_, kBufferSize - writeIdx_);
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            readError_ = errno;
            return delivered;
        }
        writeIdx_ += std::size_t(got);
        if (got == 0) {
            if (!wasInProgress) return delivered;
            if (endsInARow % kRefreshEvery == 0) follow_.refresh();
            ++endsInARow;
            // Still in progress: wait for more. Seen done: read once more at once.
            if (follow_.inProgress() && !follow_.pause()) return delivered;
        } else {
            endsInARow = 0;
        }
        if (follow_.cancelled()) return delivered;
    }
}

} // namespace vorn::logs
