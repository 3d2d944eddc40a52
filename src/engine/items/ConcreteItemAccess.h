#pragma once

#include "core/util/Result.h"
#include "core/util/UniqueFd.h"
#include "engine/items/ConcreteItem.h"

#include <string>

namespace vorn::engine {

// The descriptors the operations of a concrete item work through, each opened beneath the
// root's folder and checked against the object the scan saw.
class ConcreteItemAccess {
public:
    // The object itself as an open folder (for listing and changing what it holds).
    static Result<UniqueFd> openAsFolder(const ConcreteItem& item);
    // The folder that holds the object, after checking that the object in it is still the one
    // the scan saw.
    static Result<UniqueFd> openParent(const ConcreteItem& item);
    // The same for reading: an object reached through a link has no such folder (an invalid
    // descriptor), and is read by its path.
    static Result<UniqueFd> openParentForReading(const ConcreteItem& item);
    // Refuses changes through an object reached by a followed link.
    static Status requireWritable(const ConcreteItem& item);
    // The snapshot, read when missing, for changing in place.
    static Result<fs::ItemAttributes*> snapshot(const ConcreteItem& item);
    // A new item for a name in this folder, whose snapshot is read through the folder's
    // descriptor.
    static Result<std::unique_ptr<ConcreteItem>> child(const ConcreteItem& folder, int folderFd,
                                                       std::string_view name);
    // The same from a probe of the name made through that descriptor (see
    // fs::ItemAttributes::captureProbed for the thread it must be made on).
    static Result<std::unique_ptr<ConcreteItem>>
    childProbed(const ConcreteItem& folder, int folderFd, std::string_view name,
                const fs::ItemAttributes::Probed& probed);
    // A new item for the folder `name` in this folder, open as `childFd`, whose snapshot is
    // read through that descriptor.
    static Result<std::unique_ptr<ConcreteItem>> openedChild(const ConcreteItem& folder,
                                                             int childFd, std::string_view name);
    static void noteNewName(ConcreteItem& folder, std::string_view name);
    // The descriptor of a folder held open, else -1.
    static int heldFd(const ConcreteItem& folder) { return folder.heldFd(); }
    // A snapshot of the folder open as `fd`, known by `absolute` in reports.
    static Result<fs::ItemAttributes> folderSnapshot(int fd, const std::string& absolute);
    // The path a copy source is read from: its folder's descriptor and its name.
    static std::string readPath(const ConcreteItem& item, int parentFd);
    // Takes a file found stored in its root's former form for what it is.
    static void markInFormerForm(ConcreteItem& item) { item.inFormerForm_ = 1; }

private:
    // The item `name` of the folder, its snapshot read as `lookName` in `lookFd`.
    static Result<std::unique_ptr<ConcreteItem>>
    childLookedAt(const ConcreteItem& folder, std::string_view name, int lookFd,
                  const char* lookName, const fs::ItemAttributes::Probed& probed);
};

} // namespace vorn::engine
