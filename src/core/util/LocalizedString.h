#pragma once

#include <QString>
#include <QStringList>

namespace vorn {

// A user-visible text looked up in the program's translations with the English text as key;
// without a translation the English text itself comes back.
QString localizedString(const char* englishText);

// Looks the printf-style format up like localizedString, then fills it in. The formats keep the
// 64-bit conversions "%qu" and "%qd" of the English texts; pass those (unsigned) long long.
QString localizedFormat(const char* englishFormat, ...);

// Looks up a format whose placeholders are "%@" (each takes a text, in order) and fills them in.
QString localizedObjectFormat(const char* englishFormat, const QStringList& arguments);
// Fills in a format that is already in the user's language: each "%@" takes a text, in order.
QString fillObjectFormat(const QString& format, const QStringList& arguments);

} // namespace vorn
