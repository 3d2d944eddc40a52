/*
 * Ties a file descriptor to one object at a time: moves pass it on, copies are forbidden, and -1
 * stands for holding none.
 */
#pragma once

#include <unistd.h>
#include <utility>

namespace vorn {

// Owns a file descriptor and closes it on every way out.
class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    bool isValid() const { return fd_ >= 0; }
    // The caller must close the returned descriptor; the -1 left here makes the destructor close
    // nothing.
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

} // namespace vorn
