#pragma once

#include <QString>
#include <QVariantMap>

namespace vorn {

// The domains an error can come from. The system's own domain carries the
// bundle-identifier prefix so errors read the same in every program.
namespace errorDomain {
inline const QString vorn = QStringLiteral("org.vorn");
inline const QString posix = QStringLiteral("NSPOSIXErrorDomain");
inline const QString osStatus = QStringLiteral("NSOSStatusErrorDomain");
inline const QString mach = QStringLiteral("NSMachErrorDomain");
} // namespace errorDomain

inline const QString kErrorLocKey = QStringLiteral("errorLoc");
inline const QString kErrorDescriptionKey = QStringLiteral("NSLocalizedDescription");

// A failure as a value: domain, code and user info. Every error made by the system
// carries "errorLoc", a GUID fixed to the site that made it, so a report names its origin.
class Error {
public:
    Error() = default;
    Error(QString domain, int code, QString errorLoc, QVariantMap userInfo = {});

    // An error in the system's own domain.
    static Error vorn(int code, const QString& errorLoc, const QString& description = {});
    // An error from errno (or an explicit POSIX code).
    static Error posix(int code, const QString& errorLoc, const QString& description = {});
    static Error fromErrno(const QString& errorLoc, const QString& description = {});
    // An error rebuilt from stored parts; the user info is taken as it is, since an error read
    // back from a file may come from a site that set no "errorLoc".
    static Error fromParts(QString domain, int code, QVariantMap userInfo);

    const QString& domain() const { return domain_; }
    int code() const { return code_; }
    const QVariantMap& userInfo() const { return userInfo_; }
    QString errorLoc() const { return userInfo_.value(kErrorLocKey).toString(); }
    QString description() const;

    Error& with(const QString& key, const QVariant& value);

    // "domain code (errorLoc): description" for logs.
    QString toString() const;

    bool operator==(const Error& other) const = default;

private:
    QString domain_;
    int code_ = 0;
    QVariantMap userInfo_;
};

} // namespace vorn
