#include "engine/items/LeftoverTwins.h"

#include "engine/items/ConcreteItem.h"
#include "engine/items/ConcreteItemAccess.h"
#include "engine/roots/ConcreteRoot.h"

#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace vorn::engine {

namespace {

// The name the object's twin in its root's former form would have; empty for none. An
// encrypted root's encrypted copy drops the suffix, unless what is left has the suffix too; a
// formerly encrypted root's plain file takes it.
std::string twinNameOf(const ConcreteItem& object) {
    if (!object.namesCarrySuffix() || object.isInFormerForm() || object.isReadOnly()) return {};
    const std::string_view name = object.name();
    if (!object.encrypted()) {
        const fs::ItemAttributes* attributes = object.attributes();
        if (name == kPlainInEncryptedRoot || !attributes ||
            attributes->kind() == fs::ItemKind::Folder)
            return {};
        // Only a file that may still be an encrypted copy is a twin: another named so is the
        // user's own.
        std::string twin = std::string(name) + std::string(kEncryptedSuffix);
        if (object.relativePath().empty() ||
            !object.concreteRoot()->formerCopies.mayBe(std::string(object.relativePath()) +
                                                       std::string(kEncryptedSuffix)))
            return {};
        return twin;
    }
    if (name.size() <= kEncryptedSuffix.size() || !name.ends_with(kEncryptedSuffix)) return {};
    // A plain name that has the suffix itself is the encrypted copy of another file.
    const std::string_view plain = name.substr(0, name.size() - kEncryptedSuffix.size());
    if (plain.ends_with(kEncryptedSuffix)) return {};
    return std::string(plain);
}

bool isTwinAt(int folder, const std::string& name) {
    struct stat st;
    return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode);
}

} // namespace

bool hasLeftoverTwin(const ConcreteItem& object) {
    const std::string twin = twinNameOf(object);
    if (twin.empty()) return false;
    Result<UniqueFd> folder = ConcreteItemAccess::openParentForReading(object);
    if (!folder || !folder->isValid() || !isTwinAt(folder->get(), twin)) return false;
    if (!object.encrypted())
        object.concreteRoot()->formerCopies.noteFound(std::string(object.relativePath()) +
                                                      std::string(kEncryptedSuffix));
    return true;
}

Result<std::unique_ptr<ConcreteItem>> leftoverTwinOf(const ConcreteItem& object) {
    const std::string twin = twinNameOf(object);
    if (twin.empty()) return std::unique_ptr<ConcreteItem>();
    Result<std::unique_ptr<ConcreteItem>> parent = object.enclosingItem();
    if (!parent) return parent.error();
    Result<UniqueFd> folder = ConcreteItemAccess::openAsFolder(**parent);
    if (!folder) return folder.error();
    if (!isTwinAt(folder->get(), twin)) return std::unique_ptr<ConcreteItem>();
    Result<std::unique_ptr<ConcreteItem>> made =
        ConcreteItemAccess::child(**parent, folder->get(), twin);
    if (made && *made) ConcreteItemAccess::markInFormerForm(**made);
    return made;
}

} // namespace vorn::engine
