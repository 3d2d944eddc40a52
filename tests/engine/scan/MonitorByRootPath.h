#pragma once

#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>

#include <utility>

namespace vorn::test {

// The daemon's monitor service as a scan asks it: each root gets the store made for its path.
// Served on a thread of its own (MonitorServedOnThread) while the test sets it up or waits.
class MonitorByRootPath : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.vorn.VorndMonitorProtocol")
public slots:
    void enginePidRunningScript(int, const QString&) {}
    QString startNewRunWithRoot(const QString&, int, const QString&, const QString& rootPath) {
        QMutexLocker locker(&lock_);
        ++askedForPath_[rootPath];
        return storeForPath_.value(rootPath);
    }
    void engineFinishedWithPid(int) {}

public:
    void hand(const QString& rootPath, const QString& storeUUID) {
        QMutexLocker locker(&lock_);
        storeForPath_.insert(rootPath, storeUUID);
    }

    // How often each root's new run was asked for since the last call.
    QMap<QString, int> takeAsked() {
        QMutexLocker locker(&lock_);
        return std::exchange(askedForPath_, {});
    }

private:
    QMutex lock_;
    QMap<QString, QString> storeForPath_;
    QMap<QString, int> askedForPath_;
};

} // namespace vorn::test
