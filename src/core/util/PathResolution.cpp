#include "core/util/PathResolution.h"

#include "core/util/Log.h"

#include <QFile>

#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace vorn {

QString resolvePathAliasesAndLinks(const QString& path, bool* wasResolved) {
    if (wasResolved) *wasResolved = false;
    QString current = path;
    for (int i = 0; i < 128; ++i) {
        const QByteArray native = QFile::encodeName(current);
        struct stat st;
        if (lstat(native.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        char resolved[PATH_MAX];
        if (!realpath(native.constData(), resolved)) {
            logMessage(QStringLiteral("Couldn't follow symbolic link %1").arg(current));
            if (wasResolved) *wasResolved = true;
            return current;
        }
        current = QFile::decodeName(resolved);
        if (wasResolved) *wasResolved = true;
        // realpath resolves the whole chain; Linux has no aliases to continue with.
        break;
    }
    return current;
}

} // namespace vorn
