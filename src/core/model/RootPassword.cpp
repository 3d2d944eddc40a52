/*
 * Stores a root's password in scrambled form under "passwordData" and reverses that on reading.
 */
#include "core/model/RootPassword.h"

#include "core/auth/Obfuscation.h"
#include "core/model/Root.h"

namespace vorn::model {

std::optional<QString> storedRootPassword(const Root& root) {
    const QVariant data = root.value(u"passwordData");
    if (data.isNull()) return std::nullopt;
    return auth::deobfuscateString(data.toByteArray());
}

void storeRootPassword(Root& root, const std::optional<QString>& password) {
    // No password is written as a null value, which storedRootPassword() reads back as none.
    root.setValue(u"passwordData",
                  password ? QVariant(auth::obfuscateString(*password)) : QVariant());
}

} // namespace vorn::model
