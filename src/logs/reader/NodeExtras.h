#pragma once

#include <QIcon>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace vorn::logs {

class LogTreeItem;

// What the main thread adds to an item or event of a run log that it shows: the details read
// from the details file, the icon found for an item and the row that shows it. Few of a log's
// nodes ever have any; the run log keeps them, so they go on the main thread.
struct NodeExtras {
    std::optional<QVariantMap> details;
    bool detailsRead = false;
    bool iconLookedUp = false;
    QIcon cachedIcon;
    std::shared_ptr<LogTreeItem> viewItem;
};

} // namespace vorn::logs
