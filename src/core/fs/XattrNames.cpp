/*
 * Sorts attribute names into roles by prefix and exact match; the caller says whether the process
 * is root.
 */
#include "core/fs/XattrNames.h"

namespace vorn::fs {

XattrRole xattrRole(std::string_view name, bool processIsRoot) {
    if (name.starts_with("user.")) {
        if (name == xattrName::kFinderInfo) return XattrRole::FinderInfo;
        if (name == xattrName::kResourceFork) return XattrRole::ResourceFork;
        if (name == xattrName::kCreationDate) return XattrRole::CreationDate;
        if (name == xattrName::kForeignSecurity) return XattrRole::Never;
        // Other user names end here, the comment attribute included.
        return XattrRole::Plain;
    }
    if (name == xattrName::kAccessAcl) return XattrRole::AccessAcl;
    if (name == xattrName::kDefaultAcl) return XattrRole::DefaultAcl;
    if (name.starts_with("trusted.") && processIsRoot) return XattrRole::Plain;
    // Trusted names get here too when the process isn't root.
    return XattrRole::Never;
}

} // namespace vorn::fs
