// The log's filter as the toolbar changes it, and the toolbar's filter items.
#include "logs/outline/LogDataSource.h"

#include "app/base/AppShell.h"
#include "core/model/Script.h"
#include "core/util/LocalizedString.h"
#include "core/util/Log.h"
#include "logs/preview/PreviewMode.h"
#include "logs/reader/LogTreeNode.h"
#include "logs/tree/LogOutlineView.h"
#include "logs/tree/LogTreeModel.h"

namespace vorn::logs {

namespace {

// The action menu's entries: a title, three choices, a separator, then one entry per action.
enum ActionEntry { kAllActions = 1, kImportantActions = 2, kNoActions = 3, kFirstAction = 5 };
// Position ties a menu entry to its bit: entry kFirstAction + i stands for kActionBits[i], so
// entry 7 is Delete at index 2. Nothing and Excluded must stay at 0 and 1, because the important
// actions are picked by index.
constexpr std::uint16_t kActionBits[] = {actionBit::kNothing,  actionBit::kExcluded,
                                         actionBit::kDelete,   actionBit::kCopy,
                                         actionBit::kConflict, actionBit::kError};
constexpr int kActionCount = int(std::size(kActionBits));

} // namespace

QList<bool> LogDataSource::actionChecks() const {
    QList<bool> checks;
    for (std::uint16_t bit : kActionBits)
        checks << ((filter_.actionFlags & bit) != 0);
    return checks;
}

void LogDataSource::searchStringChanged(const QString& text) {
    // Empty text is kept as a null string, so a filter without a search has one form only.
    filter_.searchString = text.isEmpty() ? QString() : text;
    logMessage(QStringLiteral("search string: --%1--").arg(filter_.searchString));
    propagateFiltering();
}

void LogDataSource::filteringChanged(bool showSuccess, bool showWarning, bool showError) {
    filter_.showSuccess = showSuccess;
    filter_.showWarning = showWarning;
    filter_.showError = showError;
    propagateFiltering();
}

// The choice is worked out on the list of checks and then turned back into flags. Entries 0 and 4,
// the title and the separator, match no branch: the checks stay as they are, yet the filter is
// still passed on.
void LogDataSource::actionChanged(int entry) {
    QList<bool> checks = actionChecks();
    if (entry == kAllActions || entry == kNoActions) {
        checks.fill(entry == kAllActions);
    } else if (entry == kImportantActions) {
        for (int i = 0; i < kActionCount; ++i)
            checks[i] = i >= 2; // all but Nothing and Excluded
    } else if (entry >= kFirstAction && entry < kFirstAction + kActionCount) {
        checks[entry - kFirstAction] = !checks[entry - kFirstAction];
    }
    // Built from zero, so a bit of actionFlags that kActionBits lacks does not outlive a choice in
    // this menu.
    std::uint16_t flags = 0;
    for (int i = 0; i < kActionCount; ++i)
        if (checks[i]) flags |= kActionBits[i];
    filter_.actionFlags = flags;
    propagateFiltering();
}

// With Nothing shown and Excluded hidden, one call leaves Nothing hidden and Excluded shown. The
// toolbar label follows the Nothing bit alone.
void LogDataSource::showDoNothingsChanged() {
    // Each bit flips on its own: set apart by the action menu, they stay apart.
    filter_.actionFlags ^= actionBit::kNothing;
    filter_.actionFlags ^= actionBit::kExcluded;
    propagateFiltering();
}

// This goes straight to applyFilter(): the shown runs are filtered again, but the engine gets no
// new filter and the preview row is not rebuilt.
void LogDataSource::showSuccessChanged() {
    filter_.showSuccess = !filter_.showSuccess;
    applyFilter();
}

void LogDataSource::propagateFiltering() {
    // The engine filters a preview's items itself; its row is made again over the new tree.
    setCurrentLogFilter(filter_);
    previewMode_->sendFilterToEngine();
    previewMode_->removePreviewItems();
    previewMode_->insertPreviewItems();
    applyFilter();
}

// The nodes are filtered before the outline is reloaded, so that the view reads rows which already
// follow the new filter.
void LogDataSource::applyFilter() {
    setCurrentLogFilter(filter_);
    for (LogTreeNode* node : std::as_const(shownRuns_))
        node->filterItemAndChildren(filter_);
    reloadOutline();
}

// An item that none of the cases names is disabled by the return after the switch.
bool LogDataSource::validateFilterItem(FilterItem item) const {
    switch (item) {
    case FilterItem::Search:
    case FilterItem::Filter:
    case FilterItem::Action:
    case FilterItem::ShowSuccess:
        return shell_.currentScript() != nullptr;
    case FilterItem::ShowDoNothing:
        return inPreviewMode();
    case FilterItem::FullyExpand:
        return view_->selectionModel()->hasSelection();
    }
    return false;
}

// Only the two toggles change their wording with the filter; an empty string comes back for the
// other items.
QString LogDataSource::filterItemLabel(FilterItem item) const {
    switch (item) {
    case FilterItem::ShowSuccess:
        return filter_.showSuccess ? localizedString("Successes are Shown")
                                   : localizedString("Successes are Hidden");
    case FilterItem::ShowDoNothing:
        return (filter_.actionFlags & actionBit::kNothing)
                   ? localizedString("'Do Nothings' are Shown")
                   : localizedString("'Do Nothings' are Hidden");
    default:
        return {};
    }
}

} // namespace vorn::logs
