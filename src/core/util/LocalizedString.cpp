/*
 * Looks texts up in the "Localizable" translation context and fills in their placeholders, either
 * printf-style or "%@".
 */
#include "core/util/LocalizedString.h"

#include <QCoreApplication>

#include <cstdarg>

namespace vorn {

QString localizedString(const char* englishText) {
    return QCoreApplication::translate("Localizable", englishText);
}

QString localizedFormat(const char* englishFormat, ...) {
    QByteArray format = localizedString(englishFormat).toUtf8();
    // Done after the lookup, so translated formats are converted too.
    format.replace("%qu", "%llu").replace("%qd", "%lld");
    va_list args;
    va_start(args, englishFormat);
    QString result = QString::vasprintf(format.constData(), args);
    va_end(args);
    return result;
}

QString localizedObjectFormat(const char* englishFormat, const QStringList& arguments) {
    return fillObjectFormat(localizedString(englishFormat), arguments);
}

QString fillObjectFormat(const QString& format, const QStringList& arguments) {
    QString result;
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format.at(i) == u'%' && i + 1 < format.size() && format.at(i + 1) == u'@') {
            // A missing argument gives an empty text: "%@ of %@" with only "a" becomes "a of ".
            // Inserted text isn't scanned again, so a "%@" inside it stays.
            result += arguments.value(next++);
            ++i;
        } else {
            result += format.at(i);
        }
    }
    return result;
}

} // namespace vorn
