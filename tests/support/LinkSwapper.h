#pragma once

#include "support/SystemUsers.h"

#include <QFileInfo>
#include <QString>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <stdio.h>
#include <thread>
#include <unistd.h>

namespace vorn::test {

// An attacker's loop: a link of `owner` to `target`, made beside `path`, and the two names
// exchanged again and again on a thread of their own, a pause apart, until the swapper goes;
// the file is then back under its own name.
class LinkSwapper {
public:
    LinkSwapper(QString path, const QString& target, uid_t owner, std::chrono::microseconds pause)
        : path_(std::move(path)), link_(path_ + QStringLiteral(".link")) {
        ok_ = ::symlink(nativePath(target).constData(), nativePath(link_).constData()) == 0 &&
              ::lchown(nativePath(link_).constData(), owner, owner) == 0;
        if (ok_)
            thread_ = std::thread([this, pause] {
                while (!stop_) {
                    if (exchange()) ++swaps_;
                    std::this_thread::sleep_for(pause);
                }
            });
    }
    ~LinkSwapper() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (QFileInfo(path_).isSymLink()) exchange();
        ::unlink(nativePath(link_).constData());
    }
    LinkSwapper(const LinkSwapper&) = delete;
    LinkSwapper& operator=(const LinkSwapper&) = delete;

    bool started() const { return ok_; }
    int swaps() const { return swaps_; }

private:
    bool exchange() {
        return ::renameat2(AT_FDCWD, nativePath(path_).constData(), AT_FDCWD,
                           nativePath(link_).constData(), RENAME_EXCHANGE) == 0;
    }

    QString path_;
    QString link_;
    bool ok_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<int> swaps_{0};
    std::thread thread_;
};

} // namespace vorn::test
