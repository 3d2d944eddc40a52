/*
 * Builds the copier's errors in two domains, OSStatus and POSIX, both carrying the object's path
 * under one key.
 */
#include "engine/copier/CopierErrors.h"

#include "core/fs/XattrErrors.h"

#include <string>

namespace vorn::copier {

namespace {
const QString kPathKey = QStringLiteral("path");
}

Error copierError(int code, const QString& errorLoc, std::string_view path) {
    Error error(errorDomain::osStatus, code, errorLoc);
    if (!path.empty()) error.with(kPathKey, fs::pathForReport(std::string(path).c_str()));
    return error;
}

Error copierErrno(int code, const QString& errorLoc, std::string_view path) {
    Error error = Error::posix(code, errorLoc);
    error.with(kPathKey, fs::pathForReport(std::string(path).c_str()));
    return error;
}

bool isCopierError(const Error& error, int code) {
    // The number alone is ambiguous: a callback's answer of 2 is an OSStatus error, while ENOENT
    // is 2 in the POSIX domain.
    return error.domain() == errorDomain::osStatus && error.code() == code;
}

} // namespace vorn::copier
