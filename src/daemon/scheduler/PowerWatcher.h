#pragma once

#include <QObject>

#include <functional>

namespace vorn::daemon {

// Listens to logind's announcements of sleep on the system bus. Sleep is never held up (no
// inhibitor is taken); after the computer resumes, `resumed` is called from the thread the
// watcher lives in (it needs that thread's event loop).
class PowerWatcher : public QObject {
    Q_OBJECT
public:
    explicit PowerWatcher(std::function<void()> resumed, QObject* parent = nullptr);
    // False when the system bus can't be reached.
    bool isListening() const { return listening_; }

private slots:
    void prepareForSleep(bool sleeping);

private:
    std::function<void()> resumed_;
    bool listening_ = false;
};

} // namespace vorn::daemon
