/*
 * Sends the process's stderr to a file in memory while the object lives, so that its text can be
 * read back, and restores the earlier stderr at the end.
 */
#include "support/LogCapture.h"

#include <cstdio>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>

namespace vorn::test {

LogCapture::LogCapture() {
    std::fflush(stderr);
    file_ = ::memfd_create("vorn-log-capture", MFD_CLOEXEC);
    savedStderr_ = ::dup(STDERR_FILENO);
    if (file_ < 0 || savedStderr_ < 0 || ::dup2(file_, STDERR_FILENO) < 0)
        throw std::runtime_error("cannot capture stderr");
}

LogCapture::~LogCapture() {
    std::fflush(stderr);
    ::dup2(savedStderr_, STDERR_FILENO);
    ::close(savedStderr_);
    ::close(file_);
}

QString LogCapture::text() const {
    std::fflush(stderr);
    QByteArray bytes;
    char buffer[4096];
    // pread() leaves the file offset that stderr writes at alone, so reading doesn't disturb later
    // output.
    for (off_t offset = 0;;) {
        const ssize_t got = ::pread(file_, buffer, sizeof buffer, offset);
        if (got <= 0) break;
        bytes.append(buffer, got);
        offset += got;
    }
    return QString::fromLocal8Bit(bytes);
}

} // namespace vorn::test
