#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>

#include <memory>
#include <vector>

namespace vorn::bench {

// Counts the method calls this process makes on the test's session and system buses, as the
// buses' own monitors see them (calls to the bus daemons included), leaving out the markers it
// sends itself to know that the monitors have seen everything sent before.
class BusCalls {
public:
    BusCalls();
    ~BusCalls();
    BusCalls(const BusCalls&) = delete;
    BusCalls& operator=(const BusCalls&) = delete;

    bool ok() const { return ok_; }
    // The calls seen so far, once every call sent before this has reached the monitors.
    quint64 count();

private:
    struct Watch {
        std::unique_ptr<QProcess> monitor;
        std::unique_ptr<QDBusConnection> marker;
        QString markerName;
        QByteArray pending;
        quint64 calls = 0;
        quint64 markersSent = 0;
    };
    bool watch(Watch& watch, const QString& address, const QString& name);
    // Sends a marker call and reads the monitor until it shows.
    bool sync(Watch& watch);

    std::vector<Watch> watches_;
    bool ok_ = false;
};

} // namespace vorn::bench
