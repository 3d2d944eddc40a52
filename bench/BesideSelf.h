#pragma once

#include <QFileInfo>
#include <QString>

#include <string>
#include <unistd.h>

namespace vorn::bench {

// A program of the same build, by its path from this program's folder.
inline std::string besideSelf(const char* path) {
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return path;
    self[length] = '\0';
    return QFileInfo(QString::fromLocal8Bit(self)).absolutePath().toStdString() + "/" + path;
}

} // namespace vorn::bench
