#pragma once

#include <string_view>

namespace vorn::fs {

// Where the metadata of the other platform lands on Linux file systems, and this system's own
// attribute names.
namespace xattrName {
inline constexpr std::string_view kFinderInfo = "user.com.apple.FinderInfo";
inline constexpr std::string_view kResourceFork = "user.com.apple.ResourceFork";
inline constexpr std::string_view kForeignSecurity = "user.com.apple.system.Security";
inline constexpr std::string_view kCreationDate = "user.org.vorn.crtime";
inline constexpr std::string_view kComment = "user.xdg.comment";
inline constexpr std::string_view kAccessAcl = "system.posix_acl_access";
inline constexpr std::string_view kDefaultAcl = "system.posix_acl_default";
} // namespace xattrName

// What an attribute name found on an object stands for.
enum class XattrRole {
    Plain,        // copied as an extended attribute
    FinderInfo,   // the Finder information (catalog information)
    CreationDate, // the creation date (catalog information)
    ResourceFork, // the resource fork: copied as a fork, never as an attribute
    AccessAcl,    // the access control list, copied through the ACL calls
    DefaultAcl,   // the default access control list of a folder
    Never,        // never read or written: security labels, capabilities, other system names
};

// The role of a name. user.* is plain; trusted.* is plain only for root (only root sees it);
// security.* and system.* (but the two ACL names) are never copied.
XattrRole xattrRole(std::string_view name, bool processIsRoot);

} // namespace vorn::fs
