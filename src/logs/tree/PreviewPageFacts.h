#pragma once

#include "logs/tree/PreviewRowFacts.h"

#include "core/util/Result.h"

#include <QByteArray>

#include <memory>
#include <vector>

namespace vorn::logs {

// The rows of a page of an item's children as the engine packed them (ipc::PackedPreviewPage),
// each row's facts made from the page's bytes without a bus call per field: the names and ways
// of existing go once into what the rows share.
struct PreviewPageFacts {
    std::shared_ptr<const PreviewPageShared> shared;
    std::vector<PreviewRowFacts> rows;
    // How many filtered children the item has in all, as the engine counted them.
    quint32 total = 0;
};

// The facts of a page from its engine's calls, or the error that refused it: a page that is
// short, long or garbled anywhere is refused whole, never read past its end.
Result<PreviewPageFacts> previewPageFacts(QByteArray bytes,
                                          const QPointer<app::RemoteItemCalls>& calls);

} // namespace vorn::logs
