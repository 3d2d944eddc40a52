/*
 * Works out how the file system under an open folder treats names, going from cheap evidence to
 * costly. The type number from fstatfs comes first, joined for FUSE by what the mount table and
 * the device tell, then ext4's flag on the folder. Only when the case rule is still unknown does
 * it probe the folder itself.
 */
#include "engine/roots/RootNameRules.h"

#include "core/volumes/BlockDevices.h"
#include "core/volumes/MountTable.h"
#include "engine/copier/NamePlacement.h"

#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <string>

namespace vorn::engine {

namespace {

struct MountTypes {
    std::string mount;
    std::string device;
};

// The mount's type and, for a FUSE mount of a block device, what the device holds.
MountTypes mountTypesOf(int folderFd) {
    // Both strings stay empty when the folder can't be examined or no mount entry has its device
    // number.
    MountTypes types;
    struct stat st {};
    if (::fstat(folderFd, &st) != 0) return types;
    for (const volumes::MountEntry& entry : volumes::readMountTable()) {
        if (makedev(entry.major, entry.minor) != st.st_dev) continue;
        types.mount = entry.fsType.toStdString();
        if (entry.fsType == QLatin1String("fuseblk"))
            if (const std::optional<volumes::FileSystemProbe> probe =
                    volumes::probeDevice(entry.source))
                types.device = probe->type.toStdString();
        break;
    }
    return types;
}

} // namespace

fs::NameRules learnNameRules(int folderFd) {
    struct statfs info {};
    if (::fstatfs(folderFd, &info) != 0) return {};
    const auto type = static_cast<std::uint32_t>(info.f_type);
    const MountTypes types = type == FUSE_SUPER_MAGIC ? mountTypesOf(folderFd) : MountTypes();
    fs::TypeNameRules known = fs::nameRulesOfType(type, types.mount, types.device);
    // On ext4 case folding is set folder by folder, so the type alone can't tell. If the flag
    // can't be read, the type's rules stand.
    if (type == EXT4_SUPER_MAGIC) {
        int flags = 0;
        if (::ioctl(folderFd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_CASEFOLD_FL))
            known.rules.foldsCase = known.rules.normalises = true;
    }
    if (!known.caseKnown) {
        // The probe's name is one the scan never takes for an item, should it be left behind.
        std::string probe;
        // Draws names until one has a letter A to F among its first 36 characters, since a name
        // without letters has no case to test. Finding none gives npos, which is also at least 36.
        do
            probe = copier::temporaryName();
        while (probe.find_first_of("ABCDEFabcdef") >= 36);
        if (const std::optional<bool> folds = fs::probeCaseFolding(folderFd, probe))
            known.rules.foldsCase = *folds;
    }
    return known.rules;
}

} // namespace vorn::engine
