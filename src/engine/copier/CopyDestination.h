#pragma once

#include "core/fs/ItemAttributes.h"
#include "core/util/Result.h"
#include "core/util/UniqueFd.h"

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace vorn::copier {

// A folder that copies are made in, held open across them: a caller that fills one folder
// keeps one, so no copy looks the folder up again or learns its file system anew.
class CopyDestination {
public:
    // How many copies the destination serves. A destination for one copy learns nothing that
    // would cost that copy more calls than it saves.
    enum class Use { Once, Many };

    // Opens the folder at `path`. Failures: kNotAFolderErr, or the open's POSIX error.
    static Result<CopyDestination> open(const std::string& path, Use use = Use::Many);
    // A folder the caller holds open as `folderFd` for as long as this object is used; `path`
    // names it in the answers and errors.
    static CopyDestination borrowing(int folderFd, std::string path, Use use = Use::Many);

    // A destination for another thread's copies into the same folder, borrowing its descriptor
    // and starting from what this one learned of it (learned now when still unknown): copies on
    // several threads never share one destination's lessons.
    CopyDestination twin();

    int fd() const { return fd_; }
    // The folder's path without trailing slashes ("/" for the root folder).
    const std::string& path() const { return path_; }
    std::string pathOf(std::string_view name) const;
    bool processIsRoot() const { return user_ == 0; }

    // How a regular file this process makes here with `createMode` starts out, when that is
    // sure without asking it: not where the folder hands down an access control list or may
    // hand down its group, not on a network or FUSE file system, nor for a destination used
    // once.
    std::optional<fs::ItemAttributes::NewFileState> newFileState(uint32_t createMode);
    // The folder's device once its facts are known, else 0.
    dev_t device() const { return device_; }

    // The folder's device, when the caller knows it already: a refusal below is then
    // remembered and looked up without asking the folder.
    void setDevice(dev_t device) { device_ = device; }

    // Whether the folder's file system refused files made without a name (O_TMPFILE), here or
    // in any folder of the same device: the refusal is remembered for the process.
    bool refusesUnnamedFiles();
    void noteUnnamedFilesRefused();

private:
    CopyDestination(UniqueFd owned, int fd, std::string path, Use use);
    CopyDestination(UniqueFd owned, int fd, std::string path, Use use, uid_t user);
    bool learnFacts();
    // The folder's device, asked of the folder when not yet known; 0 when it can't be told.
    dev_t learnDevice();

    UniqueFd owned_;
    int fd_ = -1;
    std::string path_;
    Use use_ = Use::Many;
    // The process's effective user when this was made: the owner of the files it makes.
    uid_t user_ = 0;
    enum class Facts { Unknown, Predictable, Unpredictable } facts_ = Facts::Unknown;
    dev_t device_ = 0;
    uint32_t newFileUid_ = 0;
    uint32_t newFileGid_ = 0;
    uint32_t umask_ = 0;
    bool unnamedFilesRefused_ = false;
};

} // namespace vorn::copier
