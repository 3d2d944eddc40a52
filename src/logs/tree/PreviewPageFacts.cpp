/*
 * Turns the bytes of a packed page into row facts in one pass. What the rows have in common goes
 * first into one shared object, which each row then points to. Names stay there as UTF-8 and are
 * found by offset, while a cause is decoded at once and handed to its row.
 */
#include "logs/tree/PreviewPageFacts.h"

namespace vorn::logs {

Result<PreviewPageFacts> previewPageFacts(QByteArray bytes,
                                          const QPointer<app::RemoteItemCalls>& calls) {
    Result<ipc::PackedPreviewPage> read = ipc::PackedPreviewPage::read(std::move(bytes));
    if (!read) return read.error();
    const ipc::PackedPreviewPage& page = *read;
    auto shared = std::make_shared<PreviewPageShared>();
    shared->calls = calls;
    shared->names = page.names().toByteArray();
    shared->existences.reserve(std::size_t(page.existenceCount()));
    for (int way = 0; way < page.existenceCount(); ++way)
        shared->existences.push_back(page.existence(way));
    PreviewPageFacts facts;
    facts.total = page.total();
    facts.rows.reserve(std::size_t(page.rowCount()));
    const QByteArrayView causes = page.causes();
    // Rows carry only sizes, so the starts are running sums: names of 3 and 5 bytes start at 0 and
    // 3, and the next at 8. Each row must therefore be visited, in page order.
    quint32 nameAt = 0, causeAt = 0;
    for (int i = 0; i < page.rowCount(); ++i) {
        const ipc::PackedPreviewRow row = page.row(i);
        const QString cause =
            row.causeSize ? QString::fromUtf8(causes.sliced(causeAt, row.causeSize)) : QString();
        facts.rows.emplace_back(shared, row, nameAt, cause);
        nameAt += row.nameSize;
        causeAt += row.causeSize;
    }
    facts.shared = std::move(shared);
    return facts;
}

} // namespace vorn::logs
