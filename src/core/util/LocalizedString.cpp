#include "core/util/LocalizedString.h"

#include <QCoreApplication>

#include <cstdarg>

namespace vorn {

QString localizedString(const char* englishText) {
    return QCoreApplication::translate("Localizable", englishText);
}

QString localizedFormat(const char* englishFormat, ...) {
    QByteArray format = localizedString(englishFormat).toUtf8();
    format.replace("%qu", "%llu").replace("%qd", "%lld");
    va_list args;
    va_start(args, englishFormat);
    QString result = QString::vasprintf(format.constData(), args);
    va_end(args);
    return result;
}

} // namespace vorn
