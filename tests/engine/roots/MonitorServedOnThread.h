#pragma once

#include "core/ipc/BusNames.h"
#include "core/ipc/VendedService.h"

#include <QDBusConnection>
#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace vorn::test {

// A stand-in for the daemon's monitor service on the test's system bus, answering from a thread
// of its own, so that engine code (in this process or another) is served while the test waits.
class MonitorServedOnThread {
public:
    explicit MonitorServedOnThread(QObject& monitor) {
        thread_.start();
        monitor.moveToThread(&thread_);
        auto vended = ipc::VendedService::vend(ipc::BusKind::System, ipc::kVorndMonitorService,
                                               ipc::kVorndMonitorPath, &monitor,
                                               QDBusConnection::ExportAllSlots);
        EXPECT_TRUE(vended.ok()) << vended.error().toString().toStdString();
        if (vended.ok()) service_ = std::move(vended).value();
    }
    ~MonitorServedOnThread() {
        service_.reset();
        thread_.quit();
        thread_.wait();
    }
    MonitorServedOnThread(const MonitorServedOnThread&) = delete;
    MonitorServedOnThread& operator=(const MonitorServedOnThread&) = delete;

    bool isServing() const { return service_ != nullptr; }

private:
    QThread thread_;
    std::unique_ptr<ipc::VendedService> service_;
};

} // namespace vorn::test
