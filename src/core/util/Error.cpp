/*
 * Builds error values and renders them as text. The public constructor stamps the error location
 * into the user info, and the code-based factories go through it, while rebuilding from parts
 * bypasses it. Location and description live in the user info map, so they are read back by key.
 */
#include "core/util/Error.h"

#include <cerrno>
#include <cstring>

namespace vorn {

Error::Error(QString domain, int code, QString errorLoc, QVariantMap userInfo)
    : domain_(std::move(domain)), code_(code), userInfo_(std::move(userInfo)) {
    // Inserted last, so it replaces any location already in the map passed in.
    userInfo_.insert(kErrorLocKey, errorLoc);
}

Error Error::vorn(int code, const QString& errorLoc, const QString& description) {
    Error e(errorDomain::vorn, code, errorLoc);
    if (!description.isEmpty()) e.userInfo_.insert(kErrorDescriptionKey, description);
    return e;
}

Error Error::posix(int code, const QString& errorLoc, const QString& description) {
    Error e(errorDomain::posix, code, errorLoc);
    // The system's text for the code is included either way, as in "Couldn't open x: No such file
    // or directory".
    e.userInfo_.insert(kErrorDescriptionKey, description.isEmpty()
                                                 ? QString::fromLocal8Bit(std::strerror(code))
                                                 : description + QStringLiteral(": ") +
                                                       QString::fromLocal8Bit(std::strerror(code)));
    return e;
}

Error Error::fromErrno(const QString& errorLoc, const QString& description) {
    return posix(errno, errorLoc, description);
}

Error Error::fromParts(QString domain, int code, QVariantMap userInfo) {
    // Starting from the default constructor keeps a location from being added to stored user info.
    Error e;
    e.domain_ = std::move(domain);
    e.code_ = code;
    e.userInfo_ = std::move(userInfo);
    return e;
}

QString Error::description() const {
    return userInfo_.value(kErrorDescriptionKey).toString();
}

Error& Error::with(const QString& key, const QVariant& value) {
    userInfo_.insert(key, value);
    return *this;
}

QString Error::toString() const {
    QString s = QStringLiteral("%1 %2 (%3)").arg(domain_).arg(code_).arg(errorLoc());
    const QString d = description();
    if (!d.isEmpty()) s += QStringLiteral(": ") + d;
    return s;
}

} // namespace vorn
