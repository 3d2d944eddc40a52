/*
 * Keeps a row's state in plain fields and reads its name and existence from the shared page unless
 * the row has its own. The rare part is allocated on first need and holds those own values, the
 * cause, and the engine's calls for a row without a page. Readers look there first for a name, and
 * setSummary() decides what has to move there.
 */
#include "logs/tree/PreviewRowFacts.h"

namespace vorn::logs {

PreviewRowFacts::PreviewRowFacts(const app::RemoteItem& item,
                                 const ipc::PreviewChildSummary& summary)
    : handle_(item.handle) {
    // A row without a page has nowhere else to keep its calls; remoteItem() reads them back from
    // here.
    rare().calls = item.calls;
    setSummary(summary);
}

PreviewRowFacts::PreviewRowFacts(const std::shared_ptr<const PreviewPageShared>& page,
                                 const ipc::PackedPreviewRow& row, quint32 nameAt,
                                 const QString& cause)
    : page_(page), handle_(row.handle), nameAt_(nameAt), nameSize_(row.nameSize),
      action_(row.action), reasonCode_(row.reasonCode), existenceAt_(row.existence),
      masterCopyIdx_(row.masterCopyIdx), userDidSetAction_(row.userDidSetAction),
      hasChildren_(row.hasChildren) {
    if (existenceAt_ == kOwnExistence) {
        // The one index that means a way of its own: the row keeps it apart.
        rare().existence = page->existences[kOwnExistence];
    }
    if (!cause.isEmpty()) rare().cause = cause;
}

// Allocates on first use, so code that only reads tests rare_ itself instead of calling this.
PreviewRowFacts::Rare& PreviewRowFacts::rare() {
    if (!rare_) rare_ = std::make_unique<Rare>();
    return *rare_;
}

QString PreviewRowFacts::displayName() const {
    // The name is optional because the rare part may exist just for a cause or an existence; the
    // page's name then still holds.
    if (rare_ && rare_->name) return *rare_->name;
    if (!page_) return {};
    return QString::fromUtf8(page_->names.constData() + nameAt_, qsizetype(nameSize_));
}

QList<bool> PreviewRowFacts::existence() const {
    // A default-made row has the own-existence index but no rare part, and so yields an empty
    // list.
    if (page_ && existenceAt_ != kOwnExistence) return page_->existences[existenceAt_];
    return rare_ ? rare_->existence : QList<bool>();
}

app::RemoteItem PreviewRowFacts::remoteItem() const {
    return {page_ ? page_->calls : (rare_ ? rare_->calls : nullptr), handle_};
}

ipc::PreviewChildSummary PreviewRowFacts::summary() const {
    ipc::PreviewChildSummary summary;
    summary.handle = handle_;
    summary.displayName = displayName();
    summary.action = action_;
    summary.userDidSetAction = userDidSetAction_;
    summary.masterCopyIdx = masterCopyIdx_;
    summary.existence = existence();
    summary.hasChildren = hasChildren_;
    summary.reasonCode = reasonCode_;
    summary.cause = cause();
    return summary;
}

void PreviewRowFacts::setSummary(const ipc::PreviewChildSummary& summary) {
    action_ = summary.action;
    reasonCode_ = summary.reasonCode;
    masterCopyIdx_ = summary.masterCopyIdx;
    userDidSetAction_ = summary.userDidSetAction;
    hasChildren_ = summary.hasChildren;
    // What the page holds stays the row's while it says the same.
    if (!page_ || rare_ || summary.displayName != displayName()) rare().name = summary.displayName;
    // existence() must stop reading the page once the row differs from it, hence the index changes
    // along with the list. It is not set back if a later summary matches the page again.
    if (summary.existence != existence()) {
        rare().existence = summary.existence;
        existenceAt_ = kOwnExistence;
    }
    // Once the rare part exists an empty cause is written too; otherwise the cause of an earlier
    // error would remain.
    if (rare_ || !summary.cause.isEmpty()) rare().cause = summary.cause;
}

} // namespace vorn::logs
