#include "support/LoopDetach.h"

#include <QFile>

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::test {

// Loop device numbers are shared by every process on the machine: one this test saw serving its
// image may since have been freed (a deferred detach ending) and taken by another test. The
// device is detached only while it still serves the image, checked on an open descriptor: as
// long as that is open the kernel keeps the device bound, so the check still holds at the
// detach, which takes effect once the descriptor is closed.
void detachIfBackedBy(const QString& device, const QString& imagePath) {
    const int fd = ::open(QFile::encodeName(QStringLiteral("/dev/") + device).constData(),
                          O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    loop_info64 info{};
    struct stat image {};
    if (::ioctl(fd, LOOP_GET_STATUS64, &info) == 0 &&
        ::stat(QFile::encodeName(imagePath).constData(), &image) == 0 &&
        info.lo_device == image.st_dev && info.lo_inode == image.st_ino)
        ::ioctl(fd, LOOP_CLR_FD, 0);
    ::close(fd);
}

} // namespace vorn::test
