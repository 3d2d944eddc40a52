#pragma once

#include "../items/MonitorRootStore.h"
#include "MonitorByRootPath.h"
#include "core/monitor/MonitorEvents.h"
#include "support/TempDir.h"

#include <memory>
#include <vector>

namespace vorn::test {

// Folders root0 and root1 of a temporary folder with changes that a root's monitor data
// records and changes it misses. Recorded on root 0: a new file in "Changed" (its other new
// file is not recorded) and the folder "Modified" as modified (what is below it is not
// recorded). Not recorded at all: a new file in "Unchanged" and one at the top of root 1.
// The folders are on both roots, so that a scan looks inside them.
struct StillpassScenario {
    explicit StillpassScenario(const TempDir& dir) : dir_(dir) {
        for (const char* path :
             {"root0/Changed/new.txt", "root0/Changed/other.txt", "root0/Modified/x.txt",
              "root0/Modified/Sub/z.txt", "root0/Unchanged/u.txt", "root1/Modified/y.txt",
              "root1/stray.txt"})
            dir.writeFile(QString::fromLatin1(path), "x");
        for (const char* folder : {"root1/Changed", "root1/Modified/Sub", "root1/Unchanged"})
            dir.makeFolder(QString::fromLatin1(folder));
    }

    QStringList rootPaths() const {
        return {dir_.filePath(QStringLiteral("root0")), dir_.filePath(QStringLiteral("root1"))};
    }

    // Stores for both roots, valid or not, handed out by `monitor`.
    void recordChanges(bool valid, MonitorByRootPath& monitor) {
        stores.clear();
        stores.emplace_back(std::make_unique<HandedRootStore>(valid));
        stores.emplace_back(std::make_unique<HandedRootStore>(valid));
        stores[0]->record(monitor::kCreated, QStringLiteral("Changed/new.txt"));
        stores[0]->record(monitor::kModified, QStringLiteral("Modified"));
        for (std::size_t i = 0; i < stores.size(); ++i) {
            stores[i]->save();
            monitor.hand(rootPaths().at(qsizetype(i)), stores[i]->uuid);
        }
    }

    // What a scan under trusted data lists: recorded names, and everything below the modified
    // folder.
    static QStringList trustedPaths() {
        return {"Changed",       "Changed/new.txt",    "Modified",
                "Modified/Sub",  "Modified/Sub/z.txt", "Modified/x.txt",
                "Modified/y.txt"};
    }
    // What a full scan lists.
    static QStringList allPaths() {
        return {"Changed",      "Changed/new.txt",    "Changed/other.txt", "Modified",
                "Modified/Sub", "Modified/Sub/z.txt", "Modified/x.txt",    "Modified/y.txt",
                "stray.txt",    "Unchanged",          "Unchanged/u.txt"};
    }

    std::vector<std::unique_ptr<HandedRootStore>> stores;

private:
    const TempDir& dir_;
};

} // namespace vorn::test
