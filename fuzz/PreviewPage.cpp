// A page of preview rows as the engine packs them, with any bytes in its place: the window reads
// it into its rows' facts, or refuses it whole, and never reads past it.

#include "FuzzSupport.h"

#include "logs/tree/PreviewPageFacts.h"

#include <cstdlib>

using namespace vorn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::setUpOnce();
    Result<logs::PreviewPageFacts> page = logs::previewPageFacts(fuzz::bytesOf(data, size), nullptr);
    if (!page) return 0;
    // A page read whole holds no more rows than a page may, and every row reads back.
    if (page->rows.size() > ipc::kPreviewChildrenPageRows || page->rows.size() > page->total)
        std::abort();
    for (const logs::PreviewRowFacts& row : page->rows)
        (void)row.summary();
    return 0;
}
