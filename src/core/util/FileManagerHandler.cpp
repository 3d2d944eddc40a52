/*
 * Turns a failed operation's information map into an Error, replacing any errorLoc in it.
 */
#include "core/util/FileManagerHandler.h"

namespace vorn {

Error fileManagerError(const QVariantMap& errorInformation) {
    return Error(errorDomain::vorn, kFileManagerErrorCode,
                 QStringLiteral("0D6E4B27-3C9A-4F18-8B52-A7E1C4D9F036"), errorInformation);
}

} // namespace vorn
