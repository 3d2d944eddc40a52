/*
 * Looks for a plain copy beside an encrypted one by cutting the suffix off the encrypted copy's
 * name and looking up the rest in the same folder. Both queries start from that derived name, and
 * an empty one ends them before a folder is opened. One answers yes or no; the other builds the
 * twin as an item and marks it as plain.
 */
#include "engine/items/PlainTwins.h"

#include "engine/items/ConcreteItem.h"
#include "engine/items/ConcreteItemAccess.h"

#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace vorn::engine {

namespace {

// The plain name of an encrypted copy stored under its suffixed name; empty for any other.
std::string plainNameOf(const ConcreteItem& object) {
    const std::string_view name = object.name();
    // A name that is nothing but the suffix is turned away as well, since no plain name would be
    // left.
    if (!object.encrypted() || !object.contentEncrypted() || object.isReadOnly() ||
        name.size() <= kEncryptedSuffix.size() || !name.ends_with(kEncryptedSuffix))
        return {};
    return std::string(name.substr(0, name.size() - kEncryptedSuffix.size()));
}

} // namespace

bool hasPlainTwin(const ConcreteItem& object) {
    const std::string plain = plainNameOf(object);
    if (plain.empty()) return false;
    Result<UniqueFd> folder = ConcreteItemAccess::openParentForReading(object);
    // A folder that can't be opened counts as no twin here, while plainTwinOf hands the error on.
    if (!folder || !folder->isValid()) return false;
    struct stat st;
    // A link is judged itself and not its target, so a link to a folder still counts.
    return ::fstatat(folder->get(), plain.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           !S_ISDIR(st.st_mode);
}

Result<std::unique_ptr<ConcreteItem>> plainTwinOf(const ConcreteItem& object) {
    const std::string plain = plainNameOf(object);
    if (plain.empty()) return std::unique_ptr<ConcreteItem>();
    Result<std::unique_ptr<ConcreteItem>> parent = object.enclosingItem();
    if (!parent) return parent.error();
    Result<UniqueFd> folder = ConcreteItemAccess::openAsFolder(**parent);
    if (!folder) return folder.error();
    struct stat st;
    if (::fstatat(folder->get(), plain.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        S_ISDIR(st.st_mode))
        return std::unique_ptr<ConcreteItem>();
    Result<std::unique_ptr<ConcreteItem>> twin =
        ConcreteItemAccess::child(**parent, folder->get(), plain);
    // The child can come back as an error or as null, so both are ruled out before it is marked.
    if (twin && *twin) ConcreteItemAccess::markPlainInEncryptedRoot(**twin);
    return twin;
}

} // namespace vorn::engine
