#pragma once

#include "core/fs/AttributeSwitches.h"
#include "core/fs/FileSystemCapabilities.h"
#include "core/fs/NameRules.h"
#include "core/util/Result.h"
#include "core/util/UniqueFd.h"
#include "engine/roots/FormerCopies.h"

#include <QByteArray>

#include <atomic>
#include <cstdint>

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

namespace vorn::model {
class Root;
}

namespace vorn::engine {

// What the concrete items of one root share: the root's folder, held open from the root's
// open to its close, so that every change under it is made relative to that descriptor and
// an unmounted volume or a replaced folder is noticed; and how the root stores its copies.
class ConcreteRoot {
public:
    ConcreteRoot() = default;
    ConcreteRoot(const ConcreteRoot&) = delete;
    ConcreteRoot& operator=(const ConcreteRoot&) = delete;

    // Opens the folder at `path` (links in the configured path itself are followed: the user
    // chose it) and notes its identity.
    Status open(const std::string& path);
    void close();
    bool isOpen() const { return fd_.isValid(); }

    int descriptor() const { return fd_.get(); }
    const std::string& path() const { return path_; }
    dev_t device() const { return device_; }
    ino_t inode() const { return inode_; }

    // Whether the path still leads to the folder taken at open. An unmounted volume leaves its
    // empty mount-point folder behind, which is another object and so reads as gone.
    bool stillThere() const;

    // "/root/path" joined with a relative path.
    std::string absolutePath(std::string_view relative) const;
    // The same into a string whose memory is reused.
    void absolutePath(std::string_view relative, std::string& joined) const;

    bool encrypted = false;
    // A plain root whose copies were stored encrypted until lately: a file there may still be
    // stored encrypted under its name plus the suffix (see formerCopies), which stands for the
    // item until the run replaces it with its plain copy.
    bool formerlyEncrypted = false;
    // In a formerly encrypted root, which files may still be encrypted copies, and the ones the
    // run found.
    FormerCopies formerCopies;
    // Where a file's stored name may carry the suffix (an encrypted root, or one formerly so):
    // names are read and looked up one by one, never by the plain fast paths.
    bool namesCarrySuffix() const { return encrypted || formerlyEncrypted; }
    // What the root's file system holds, learned when the root opens.
    fs::FileSystemCapabilities capabilities;
    // The owner, group and mode of the root's folder as it opened: on a file system without
    // owners or modes, what every object there shows.
    uint32_t ownerOfFolder = 0;
    uint32_t groupOfFolder = 0;
    uint32_t modeOfFolder = 0;
    // The switches every object of the root is read and written with, taken when the root
    // opens (reading them is a settings lookup, dearer than the statx of the object itself),
    // with what the file system can't hold turned off.
    fs::AttributeSwitches switches;
    // What names the root's file system holds and which it takes for one, learned when the
    // root opens for a run.
    fs::NameRules names;
    // A half-done replacement here couldn't be mended when the root opened: the names the
    // engine leaves may hold the only old version, so none of them is cleared.
    bool unmendedReplacements = false;
    // The script's password for encrypted copies, when it has one.
    std::function<std::optional<QByteArray>()> password;
    // The model's root, when the concrete items belong to a script's root (not in tests).
    model::Root* modelRoot = nullptr;

private:
    UniqueFd fd_;
    std::string path_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

} // namespace vorn::engine
