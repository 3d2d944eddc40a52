#pragma once

#include <QString>

namespace vorn {

// "scheme://user:password@host/path" with the user part, host and path escaped for a URL.
// A link-local IPv6 host of an "afp" URL is bracketed rather than escaped.
QString properlyFormattedURL(const QString& scheme, const QString& user, const QString& password,
                             const QString& host, const QString& path);

} // namespace vorn
