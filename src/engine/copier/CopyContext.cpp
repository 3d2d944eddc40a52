/*
 * Puts attributes on a finished copy and reports it to the callback, both working on whatever
 * newPath names at that moment. The caller must therefore set newPath before either call. The
 * options are held by reference and must outlive the context, while the switches are its own copy
 * and can be adjusted here.
 */
#include "engine/copier/CopyContext.h"

#include "core/fs/CatalogInfo.h"
#include "engine/copier/CopierErrors.h"

#include <unistd.h>

namespace vorn::copier {

namespace {
const QString kCallbackLoc = QStringLiteral("F0A340DE-945F-4944-91AC-64335DED9A0A");
constexpr uint16_t kHasBeenInited = 0x0100;
} // namespace

CopyContext::CopyContext(const CopyOptions& copyOptions, bool processIsRoot)
    : options(copyOptions),
      switches(copyOptions.switches ? *copyOptions.switches : fs::AttributeSwitches::current()),
      carriesLocks(processIsRoot) {
    // Giving a copy another owner takes privilege; without it the copy stays the copier's own.
    if (!carriesLocks) switches.dontSetOwners = true;
}

Status
CopyContext::applyAttributes(fs::ItemAttributes& attributes, int fd, Locks locks,
                             const std::optional<fs::ItemAttributes::NewFileState>& newFile) {
    // The snapshot is changed only for the moment: it may be the caller's own.
    fs::FinderInfo& finderInfo = attributes.catalogInfo().finderInfo;
    const bool hasFinderInfo = finderInfo.isPresent();
    const uint16_t finderFlags = hasFinderInfo ? finderInfo.finderFlags() : 0;
    // Only this one bit goes: flags of 0x0140 are applied as 0x0040.
    if (hasFinderInfo) finderInfo.setFinderFlags(finderFlags & ~kHasBeenInited);
    const uint32_t flags = attributes.bsdFlags();
    if (!carriesLocks || locks == Locks::Later)
        attributes.setBsdFlags(flags & ~fs::kLockingFileFlags);
    // A negative fd means going by path, and newFile then has no effect.
    Status applied = fd < 0    ? attributes.applyTo(newPath.c_str(), switches)
                     : newFile ? attributes.applyToNewFile(fd, newPath.c_str(), *newFile, switches)
                               : attributes.applyToDescriptor(fd, newPath.c_str(), switches);
    // Put back before the result is returned, so a failed apply also leaves the snapshot as it
    // came.
    attributes.setBsdFlags(flags);
    if (hasFinderInfo) finderInfo.setFinderFlags(finderFlags);
    return applied;
}

Status CopyContext::notify(int depth, std::string_view name) {
    if (!options.callback) return {};
    CopiedObject object;
    object.depth = depth;
    object.path = newPath;
    object.name = depth == 0 ? std::string_view(topName) : name;
    Result<fs::ItemAttributes> attributes = fs::ItemAttributes();
    if (options.callbackWantsAttributes) {
        // Read back from the copy itself; the callback gets a pointer to this local, valid only
        // during the call.
        attributes = fs::ItemAttributes::fromNativePath(newPath.c_str(), switches);
        if (!attributes) return attributes.error();
        object.attributes = &*attributes;
    }
    if (const int answer = options.callback(object))
        return copierError(answer, kCallbackLoc, newPath);
    return {};
}

} // namespace vorn::copier
