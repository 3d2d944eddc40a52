/*
 * Builds the errors for failed attribute calls: each takes the errno value as an argument and
 * attaches the path, and for reads and writes the attribute's name too.
 */
#include "core/fs/XattrErrors.h"

#include "core/util/Log.h"

#include <QFile>

namespace vorn::fs {

namespace {
const QString kPathKey = QStringLiteral("path");
const QString kAttributeNameKey = QStringLiteral("attributeName");

QString nameText(std::string_view name) {
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}
} // namespace

QString pathForReport(const char* path) {
    // An object given only by its descriptor has a null path, which is reported as an empty
    // string.
    return path ? QFile::decodeName(path) : QString();
}

Error xattrListError(const char* path, int code) {
    return Error::posix(code, QStringLiteral("4C62935B-2A3A-4FB7-8A44-B1C26909C8EE"))
        .with(kPathKey, pathForReport(path));
}

Error xattrReadError(const char* path, std::string_view name, int code) {
    // Reads are also logged; the code came in by value, so logging can't change the one reported.
    logMessage(QStringLiteral("F7CDEC72-8869-474E-8E0D-5220A68D8FF6: %1").arg(nameText(name)));
    return Error::posix(code, QStringLiteral("838D35B4-EE47-4633-B9C2-D59307D56215"))
        .with(kPathKey, pathForReport(path))
        .with(kAttributeNameKey, nameText(name));
}

Error xattrWriteError(const char* path, std::string_view name, int code) {
    return Error::posix(code, QStringLiteral("10F724BC-095D-436F-899D-0F7344ACF1C2"))
        .with(kPathKey, pathForReport(path))
        .with(kAttributeNameKey, nameText(name));
}

} // namespace vorn::fs
