#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace vorn::logs {

// Reads a file that another process may still be writing, through one 512 KiB buffer. At the
// end of the file it asks whether the writer is still at work and, while it is, waits for more.
class TailReader {
public:
    static constexpr std::size_t kBufferSize = 524288;

    // What the reader needs to know while it waits at the end of the file.
    class Follow {
    public:
        virtual ~Follow() = default;
        // Whether the writer was still at work when last asked.
        virtual bool inProgress() = 0;
        // Asks again (the run's record, from the store).
        virtual void refresh() = 0;
        // Pauses; false when the reading was cancelled.
        virtual bool pause() = 0;
        virtual bool cancelled() = 0;
        // Before the reader reads the file or waits: whatever others may need, let go of it.
        virtual void willWait() = 0;
    };

    TailReader(int fd, Follow& follow);
    ~TailReader();
    TailReader(const TailReader&) = delete;
    TailReader& operator=(const TailReader&) = delete;

    // Copies up to count bytes into destination and answers how many: fewer only at the end of
    // a file whose writer is done, on a read error, or when cancelled.
    std::size_t read(void* destination, std::size_t count) {
        // Nearly every read is a few bytes that the buffer already holds.
        if (writeIdx_ - readIdx_ >= count) {
            std::memcpy(destination, buffer_.get() + readIdx_, count);
            readIdx_ += count;
            return count;
        }
        return readOn(destination, count);
    }
    // The errno of the read that failed, 0 while none has: a short read is then no end.
    int readError() const { return readError_; }
    // How many pauses in a row went by at the end of the file before the writer's state is
    // asked again (the first end of file always asks).
    static constexpr unsigned kRefreshEvery = 8;

private:
    std::size_t readOn(void* destination, std::size_t count);

    int fd_;
    Follow& follow_;
    std::unique_ptr<unsigned char[]> buffer_;
    std::size_t readIdx_ = 0;
    std::size_t writeIdx_ = 0;
    int readError_ = 0;
};

} // namespace vorn::logs
