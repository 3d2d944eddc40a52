/*
 * While it lives, file URLs opened through QDesktopServices come to its open() slot, which only
 * notes their local paths.
 */
#include "FileOpenings.h"

#include <QDesktopServices>

namespace vorn::test {

FileOpenings::FileOpenings() {
    QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open");
}

FileOpenings::~FileOpenings() {
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void FileOpenings::open(const QUrl& url) {
    opened << url.toLocalFile();
}

} // namespace vorn::test
