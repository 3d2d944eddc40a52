#pragma once

#include "core/util/UniqueFd.h"

#include <QString>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace vorn::engine {

// The user and group a file is given.
struct FileOwner {
    uid_t uid;
    gid_t gid;
};

// The owner of the file at path (links followed), or none when it can't be read.
std::optional<FileOwner> ownerOfFile(const QString& path);

// A file that grows only by whole records: each append lands completely or not at all, since a
// failed or short write is cut back to where the record began. A reader following the file
// from another process therefore meets whole records or a partial last one, never a gap.
//
// Records may also be staged in memory and written together, in one write, by flushStaged();
// a failed flush is cut back the same way and keeps the staged records for the next try.
class AppendOnlyFile {
public:
    // How an append ended: where the record starts, and on failure how far it had got before it
    // was cut back, and why (errno).
    struct Outcome {
        bool ok = false;
        std::uint64_t offset = 0;
        std::size_t bytesWritten = 0;
        int error = 0;
    };

    // Creates or truncates the file, with mode 0700 and, when given, that owner, both set on the
    // descriptor. The folder is never reached through a link and, with an owner given, must be
    // that user's; a link, a FIFO or a file with another name in the file's place is refused.
    // False with errno set when it can't be opened; failing to set the owner is only logged.
    bool create(const QString& path, std::optional<FileOwner> owner);
    bool isOpen() const { return fd_.isValid(); }
    std::uint64_t size() const { return size_; }

    // Appends the parts as one record, after whatever is staged. On failure the record is not
    // staged; records staged before it stay.
    Outcome append(std::initializer_list<std::string_view> parts);

    // Stages the parts as one record and answers the offset it will have in the file.
    std::uint64_t stage(std::initializer_list<std::string_view> parts);
    std::size_t stagedSize() const { return staged_.size(); }
    // Drops the records staged at `offset` and after.
    void unstage(std::uint64_t offset);
    // Writes every staged record with one write; `offset` in the outcome is where they began.
    Outcome flushStaged();

    // Mode 0700 and the owner again, on the descriptor (the engine may run as root).
    void setOwnerAndMode(std::optional<FileOwner> owner);
    void close();

private:
    UniqueFd fd_;
    QString path_;
    std::uint64_t size_ = 0; // what is in the file
    std::string staged_;
};

} // namespace vorn::engine
