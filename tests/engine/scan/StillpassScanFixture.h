#pragma once

#include "ScanFixture.h"
#include "StillpassScenario.h"

#include "../roots/MonitorServedOnThread.h"

#include "core/catalog/CatalogNode.h"

#include <QStringList>

#include <optional>

namespace vorn::test {

// A two-way script over the Stillpass scenario's folders with Stillpass on, the monitor
// service answering for their roots on a thread of its own.
class StillpassScanFixture : public ScanFixture {
protected:
    void SetUp() override {
        ScanFixture::SetUp();
        served.emplace(monitor);
        ASSERT_TRUE(served->isServing());
        scriptOverFolders(scenario.rootPaths());
        settings().setValue(u"useMonitorData", true);
    }
    void TearDown() override {
        served.reset();
        ScanFixture::TearDown();
    }

    // The names of the node's children, sorted.
    static QStringList childNames(const CatalogNode& node) {
        QStringList names;
        if (node.children())
            for (const CatalogChildren::Entry& child : *node.children())
                names << child.name();
        names.sort();
        return names;
    }

    StillpassScenario scenario{dir};
    MonitorByRootPath monitor;
    std::optional<MonitorServedOnThread> served;
};

} // namespace vorn::test
