/*
 * Holds the fixed description of each button and control of the main toolbar, and the lists that
 * say which identifiers appear at first and which may be chosen. An identifier from those lists is
 * either found in the table by toolbarItemDefinition(), recognised by isToolbarSpacer(), or is
 * kCustomize, which neither of them knows. Callers therefore have to be ready for a null
 * definition.
 */
#include "app/window/ToolbarItemTable.h"

namespace vorn::app {

namespace {

using Item = LogPane::FilterItem;

// Each row names either a command or a log item, never both, and leaves the other empty. The empty
// image together with the missing command is what makes isControl() true, so Search, Filter and
// Action must keep both as they are; Fully Expand also has no command but counts as a button
// because it has an image. The rows' order has no bearing on the toolbar's, which comes from the
// lists below.
const ToolbarItemDefinition kItems[] = {
    {toolbarItem::kRun,
     "Run",
     "Run Script",
     "Runs the selected script without further interaction",
     "Run",
     Command::Run,
     {}},
    {toolbarItem::kPreview,
     "Preview",
     "Preview Script",
     "Builds a preview of the actions that will be taken if the script is run",
     "Preview32",
     Command::Preview,
     {}},
    {toolbarItem::kShowSuccess,
     "Successes are Shown",
     "Show/Hide Successes",
     "Shows/hides items in the log that completed successfully, with no errors or warnings",
     "ShowSuccess",
     {},
     Item::ShowSuccess},
    {toolbarItem::kFullyExpand,
     "Fully Expand",
     "Fully Expand",
     "Fully expands the selected log items",
     "FullyExpand32",
     {},
     Item::FullyExpand},
    {toolbarItem::kShowDoNothing,
     "'Do Nothings' are Shown",
     "Show/Hide 'Do Nothings'",
     "Shows/hides items in the preview which are unchanged since the last run",
     "ShowDoNothing",
     {},
     Item::ShowDoNothing},
    {toolbarItem::kSettings,
     "Hide Settings",
     "Show/Hide Settings",
     "Shows/hides the settings pane, to make more room for the preview/log display",
     "ShowHideSettings32",
     Command::ShowHideSettings,
     {}},
    {toolbarItem::kInspector,
     "Show Inspector",
     "Show/Hide Inspector",
     "Shows/hides inspector with more details on the selected preview/log item",
     "Inspect",
     Command::ShowInspector,
     {}},
    {toolbarItem::kNew,
     "New",
     "New Script",
     "Creates a new, empty script",
     "NewScript",
     Command::NewScript,
     {}},
    {toolbarItem::kNewBatch,
     "Batch",
     "New Batch Script",
     "Creates a new batch script, to preview/run multiple normal scripts with a single click",
     "BatchScriptNew32",
     Command::NewBatchScript,
     {}},
    {toolbarItem::kSearch,
     "Search",
     "Search",
     "Shows only items in the preview/log area which match the given string",
     "",
     {},
     Item::Search},
    {toolbarItem::kFilter,
     "Filter by Severity",
     "Filter by Severity",
     "Shows only items in the preview/log area with events of the specified severities (i.e. "
     "success, warning, or error)",
     "",
     {},
     Item::Filter},
    {toolbarItem::kAction,
     "Filter by Action",
     "Filter by Action",
     "Show only items with the specified actions in the log view",
     "",
     {},
     Item::Action},
};

} // namespace

// Compares identifiers exactly, in a linear search. The pointer refers to the static table, so
// callers may keep it and must not delete it.
const ToolbarItemDefinition* toolbarItemDefinition(const QString& identifier) {
    for (const ToolbarItemDefinition& item : kItems)
        if (item.identifier == identifier) return &item;
    return nullptr;
}

bool isToolbarSpacer(const QString& identifier) {
    return identifier == toolbarItem::kSeparator || identifier == toolbarItem::kSpace ||
           identifier == toolbarItem::kFlexibleSpace;
}

// The order is that of the toolbar itself, spacers included. Each identifier here is also in the
// allowed set, and a new one should be added to both.
QStringList defaultToolbarItemIdentifiers() {
    using namespace toolbarItem;
    return {kNew,         kPreview,   kRun,    kFlexibleSpace, kInspector,
            kFullyExpand, kSeparator, kAction, kFilter,        kSearch};
}

// This order is the one the context menu follows. It differs from the default order: Search comes
// before Action and Filter here, but last there.
QStringList allowedToolbarItemIdentifiers() {
    using namespace toolbarItem;
    return {kNew,       kPreview,     kRun,           kSeparator, kSettings, kInspector, kNewBatch,
            kCustomize, kFullyExpand, kFlexibleSpace, kSearch,    kAction,   kFilter,    kSpace};
}

} // namespace vorn::app
