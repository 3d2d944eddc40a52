#include "core/util/ProcessList.h"

#include "core/util/FileDescriptorIO.h"
#include "core/util/UniqueFd.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace vorn {

namespace {
// Reads /proc/<pid>/status for the fields we keep; false when the process is already gone.
bool readStatus(int procFd, const char* pidName, ProcessInfo& info) {
    char path[300];
    std::snprintf(path, sizeof path, "%s/status", pidName);
    const UniqueFd fd(openat(procFd, path, O_RDONLY | O_CLOEXEC));
    if (!fd.isValid()) return false;
    char buffer[4096];
    const ReadAmount amount = readAll(fd.get(), buffer, sizeof buffer - 1);
    if (amount.error != 0 || amount.size == 0) return false;
    buffer[amount.size] = '\0';
    char* cursor = nullptr;
    for (char* line = strtok_r(buffer, "\n", &cursor); line;
         line = strtok_r(nullptr, "\n", &cursor)) {
        if (std::strncmp(line, "Name:\t", 6) == 0)
            info.command = QString::fromLocal8Bit(line + 6);
        else if (std::strncmp(line, "PPid:\t", 6) == 0)
            info.parentPid = static_cast<pid_t>(std::strtol(line + 6, nullptr, 10));
        else if (std::strncmp(line, "Uid:\t", 5) == 0)
            info.realUid = static_cast<uid_t>(std::strtoul(line + 5, nullptr, 10));
    }
    return true;
}
} // namespace

Result<QList<ProcessInfo>> processList() {
    UniqueFd procFd(open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!procFd.isValid())
        return Error::fromErrno(QStringLiteral("3E9F1B6A-54C2-4D7E-8A10-C6B2F9D4E137"),
                                QStringLiteral("Couldn't get the process list"));
    DIR* dir = fdopendir(procFd.get());
    if (!dir)
        return Error::fromErrno(QStringLiteral("A2C47E19-8D3B-4F60-B5A9-1E7D3C8F2B64"),
                                QStringLiteral("Couldn't get the process list"));
    // From here the listing owns the descriptor and closedir closes it.
    procFd.release();
    QList<ProcessInfo> processes;
    errno = 0;
    while (dirent* entry = readdir(dir)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (*end != '\0' || pid <= 0) continue;
        ProcessInfo info;
        info.pid = static_cast<pid_t>(pid);
        if (readStatus(dirfd(dir), entry->d_name, info)) processes.append(info);
        errno = 0;
    }
    const int readError = errno;
    closedir(dir);
    if (readError != 0)
        return Error::posix(readError, QStringLiteral("5B7D0E3C-9A14-4C82-A6F5-2D8E1B4C7A93"),
                            QStringLiteral("Couldn't get the process list"));
    return processes;
}

} // namespace vorn
