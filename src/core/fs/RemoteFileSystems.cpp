#include "core/fs/RemoteFileSystems.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace vorn::fs {

bool isChangedElsewhere(__fsword_t fileSystemType) {
    static constexpr std::uint32_t kRemote[] = {
        0x6969,     // nfs
        0x517B,     // smb
        0xFE534D42, // smb2
        0xFF534D42, // cifs
        0x65735546, // fuse
        0x01021997, // 9p
        0x00C36400, // ceph
        0x5346414F, // afs
        0x6B414653, // kafs
        0x73757245, // coda
        0x564C,     // ncp
        0x47504653, // gpfs
        0x0BD00BD0, // lustre
        0x013111A8, // ibrix
        0x7461636F, // ocfs2
        0x01161970, // gfs2
        0x19830326, // fhgfs / beegfs
        0xA501FCF5, // vxfs
    };
    const auto type = static_cast<std::uint32_t>(fileSystemType);
    return std::find(std::begin(kRemote), std::end(kRemote), type) != std::end(kRemote);
}

} // namespace vorn::fs
