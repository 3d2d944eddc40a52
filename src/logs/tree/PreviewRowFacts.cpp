#include "logs/tree/PreviewRowFacts.h"

#include <algorithm>

namespace vorn::logs {

PreviewRowFacts::PreviewRowFacts(const app::RemoteItem& item,
                                 const ipc::PreviewChildSummary& summary)
    : handle_(item.handle) {
    rare().calls = item.calls;
    setSummary(summary);
}

PreviewRowFacts::PreviewRowFacts(const std::shared_ptr<PreviewPageShared>& page,
                                 const ipc::PreviewChildSummary& summary)
    : page_(page), handle_(summary.handle), action_(summary.action),
      reasonCode_(summary.reasonCode), masterCopyIdx_(summary.masterCopyIdx),
      userDidSetAction_(summary.userDidSetAction), hasChildren_(summary.hasChildren) {
    const QByteArray name = summary.displayName.toUtf8();
    nameAt_ = quint32(page->names.size());
    nameSize_ = quint32(name.size());
    page->names.append(name);
    auto& ways = page->existences;
    const auto same = std::find(ways.begin(), ways.end(), summary.existence);
    if (same != ways.end()) {
        existenceAt_ = quint16(same - ways.begin());
    } else if (ways.size() < kOwnExistence) {
        existenceAt_ = quint16(ways.size());
        ways.push_back(summary.existence);
    } else {
        rare().existence = summary.existence;
    }
    if (!summary.cause.isEmpty()) rare().cause = summary.cause;
}

PreviewRowFacts::Rare& PreviewRowFacts::rare() {
    if (!rare_) rare_ = std::make_unique<Rare>();
    return *rare_;
}

QString PreviewRowFacts::displayName() const {
    if (rare_ && rare_->name) return *rare_->name;
    if (!page_) return {};
    return QString::fromUtf8(page_->names.constData() + nameAt_, qsizetype(nameSize_));
}

QList<bool> PreviewRowFacts::existence() const {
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
    if (summary.existence != existence()) {
        rare().existence = summary.existence;
        existenceAt_ = kOwnExistence;
    }
    if (rare_ || !summary.cause.isEmpty()) rare().cause = summary.cause;
}

} // namespace vorn::logs
