#pragma once

#include <QString>

namespace vorn::auth {

// A URL fit to show: "smb://me:secret@host/share" becomes "smb://me@host/share". A URL without
// a password, or text that is no URL, comes back unchanged; a null string stays null.
QString sanitizeURLForDisplay(const QString& urlText);

} // namespace vorn::auth
