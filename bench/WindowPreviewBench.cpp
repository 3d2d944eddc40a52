// The log window's preview of a two-way script over a large tree, with the real engine: how soon
// the first rows are drawn once the engine's preview is ready, how long a folder of 100,000
// files takes to unfold, scrolling from top to bottom, changing one item's action, and the
// action filter and the search field over the whole preview. For each: the window's longest
// stall, the application's peak memory per row shown and the bus calls made.
//
// The tree is 10,000 folders of 90 empty files and one folder of 100,000 (1,000,000 files);
// VORN_BENCH_WINDOW_SCALE=n divides every count by n, for a quick look.
#include "window/LogOutlineWindow.h"
#include "window/PreviewEngine.h"
#include "window/WindowWatch.h"

#include "core/model/Script.h"
#include "core/model/ScriptsModel.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"
#include "logs/preview/PreviewActionMenu.h"
#include "logs/reader/LogFilter.h"

#include <QScrollBar>

#include <benchmark/benchmark.h>

using namespace vorn;
using namespace vorn::bench;

namespace {


// The row below `parent` whose item has that name.
QModelIndex rowNamed(const logs::LogTreeModel& model, const QModelIndex& parent,
                     const QString& name) {
    for (int i = 0; i < model.rowCount(parent); ++i)
        if (model.previewFactsAt(model.index(i, 0, parent))->displayName() == name)
            return model.index(i, 0, parent);
    return {};
}

// The rows in so far below the row, itself not counted.
qint64 rowsBelow(const logs::LogTreeItem& row) {
    if (!row.childrenBuilt()) return 0;
    qint64 rows = row.childCount();
    for (const auto& child : row.children())
        rows += rowsBelow(*child);
    if (const logs::PreviewChildBlock* block = row.block())
        block->forEachMade(
            [&rows](int, const logs::LogTreeItem& made) { rows += rowsBelow(made); });
    return rows;
}

// Unfolds the row and waits until its first rows are drawn, or with `whole` until all its rows
// are in and drawn.
bool unfold(LogOutlineWindow& shown, const QModelIndex& index, bool whole = true) {
    logs::LogTreeModel& model = *shown.model;
    shown.view->expand(index);
    model.rowCount(index);
    const bool answered = waitUntil(
        [&] {
            const logs::LogTreeItem& row = *model.rowAt(index);
            return whole ? !row.isLoading() : row.childCount() > 0 || !row.isLoading();
        },
        120'000);
    shown.draw();
    const logs::LogTreeItem& row = *model.rowAt(index);
    if (!answered || model.rowCount(index) == 0)
        std::fprintf(stderr, "unfolding %s: loading %d, rows %d, has children %d, action %d\n",
                     qPrintable(row.previewSummary().displayName), int(row.isLoading()),
                     model.rowCount(index), int(row.previewSummary().hasChildren),
                     int(row.previewSummary().action));
    return answered && model.rowCount(index) > 0;
}

// Sends the filter to the engine and makes the preview row again over the engine's new tree,
// as the log does when the toolbar's filter changes, and waits for its first rows.
bool refilter(LogOutlineWindow& shown, const logs::LogFilter& filter) {
    logs::setCurrentLogFilter(filter);
    shown.mode->sendFilterToEngine();
    shown.mode->removePreviewItems();
    shown.mode->insertPreviewItems();
    if (!waitUntil([&] { return shown.model->previewRow() != nullptr; })) return false;
    return unfold(shown, shown.model->index(0, 0), false);
}

} // namespace

static void BM_WindowPreview(benchmark::State& state) {
    const int folders = scaled(10'000), filesPerFolder = 90, bigFiles = scaled(100'000);
    PreviewTree tree(folders, filesPerFolder, bigFiles);
    if (!tree.ok()) return state.SkipWithError("the tree couldn't be made");
    PreviewEngine engine(tree);
    if (!engine.previewReady())
        return state.SkipWithError(("the preview failed: " + engine.output()).c_str());

    auto store = store::ObjectStore::open(tree.storePath(), model::scriptsModelWithClasses(),
                                          store::OpenMode::ReadOnly);
    if (!store) return state.SkipWithError("the store couldn't be read");
    auto context = store::ObjectContext::create(store.value()).value();
    auto* script =
        dynamic_cast<model::Script*>(context->fetch(QStringLiteral("RunScript"))->first());
    std::vector<Step> steps;
    long peakKb = 0;
    qint64 rowsShown = 0;
    std::uint64_t unfoldedFolders = 0;
    quint64 unfoldCalls = 0;
    for (auto _ : state) {
        logs::setCurrentLogFilter(logs::LogFilter());
        LogOutlineWindow shown([script] { return script; });
        waitUntil([] { return false; }, 200); // shown and laid out
        const long baseKb = Memory::residentKb();
        Memory::resetPeak();
        const auto calls = [&]() -> quint64 {
            const logs::LogTreeItem* top = shown.model->previewRow();
            return top && top->remoteItem().calls ? top->remoteItem().calls->callsSent() : 0;
        };

        StepClock first("first rows after the preview is ready", kFirstRowsGoalS, calls);
        shown.mode->enablePreviewModeForScript(*script, engine.client());
        if (!waitUntil([&] { return shown.model->previewRow() != nullptr; }) ||
            !unfold(shown, shown.model->index(0, 0), false))
            return state.SkipWithError("the preview's rows never came");
        steps.push_back(first.end());
        const QModelIndex top = shown.model->index(0, 0);
        StepClock rest("all rows of the top folder", 0, calls);
        if (!unfold(shown, top)) return state.SkipWithError("the preview's rows never all came");
        steps.push_back(rest.end());

        const QModelIndex big = rowNamed(*shown.model, top, QStringLiteral("big"));
        if (!big.isValid()) return state.SkipWithError("no folder \"big\" in the preview");
        StepClock unfolding("unfold the folder of " + std::to_string(bigFiles) + " files",
                            kUnfoldGoalS, calls);
        if (!unfold(shown, big)) return state.SkipWithError("the big folder's rows never came");
        steps.push_back(unfolding.end());
        unfoldCalls = steps.back().calls;
        unfoldedFolders = 1;

        StepClock scrolling("scroll from top to bottom", 0, calls);
        QScrollBar& bar = *shown.view->verticalScrollBar();
        for (int at = 0; at <= bar.maximum(); at += std::max(1, bar.pageStep())) {
            bar.setValue(at);
            shown.draw();
            QCoreApplication::processEvents();
        }
        steps.push_back(scrolling.end());

        rowsShown = rowsBelow(*shown.model->previewRow()) + 1;
        peakKb = Memory::peakKb() - baseKb;

        // A file's action set to another the menu offers.
        logs::LogTreeItem* file = shown.model->rowAt(shown.model->index(0, 0, big));
        int tag = -1;
        for (const logs::PreviewMenuEntry& entry : shown.mode->menuForRow(*file).entries)
            if (entry.enabled && entry.tag != shown.mode->menuForRow(*file).selectedTag &&
                !entry.title.isEmpty())
                tag = entry.tag;
        bool taken = false;
        QObject::connect(shown.mode.get(), &logs::PreviewMode::choiceTaken,
                         [&taken] { taken = true; });
        StepClock choosing("change one item's action", 0, calls);
        shown.mode->setObjectValue(tag, *file);
        if (tag < 0 || !waitUntil([&] { return taken; }))
            return state.SkipWithError("the engine never took the choice");
        shown.draw();
        steps.push_back(choosing.end());

        logs::LogFilter copiesHidden;
        copiesHidden.actionFlags = quint16(copiesHidden.actionFlags & ~logs::actionBit::kCopy);
        StepClock filtering("action filter (copies hidden): first rows", kFirstRowsGoalS, calls);
        if (!refilter(shown, copiesHidden)) return state.SkipWithError("no rows after the filter");
        steps.push_back(filtering.end());

        logs::LogFilter searched;
        searched.searchString = QStringLiteral("item-42");
        StepClock searching("search field: first rows", kFirstRowsGoalS, calls);
        if (!refilter(shown, searched)) return state.SkipWithError("no rows after the search");
        steps.push_back(searching.end());

        logs::setCurrentLogFilter(logs::LogFilter());
    }
    state.SetIterationTime(engine.previewSeconds());

    std::printf("Window, preview of %d items (%d folders, one of %d files); machine load %.1f\n",
                tree.items(), folders, bigFiles, machineLoad());
    printFigure("engine's preview (for reference)", engine.previewSeconds(), "s", 0);
    const double longestStall = printSteps(steps);
    for (const Step& step : steps)
        state.counters[step.name.substr(0, step.name.find(' ')) + "_s"] = step.seconds;
    const double bytesPerRow = rowsShown > 0 ? double(peakKb) * 1024.0 / double(rowsShown) : 0;
    printFigure("rows shown", double(rowsShown), "", 0);
    printFigure("peak memory per row shown", bytesPerRow, "bytes", kBytesPerItemGoal);
    printFigure("bus calls per unfolded folder",
                unfoldedFolders ? double(unfoldCalls) / double(unfoldedFolders) : 0, "", 0);
    state.counters["longest_stall_ms"] = longestStall;
    state.counters["bytes_per_row"] = bytesPerRow;
    state.counters["items"] = tree.items();
}
BENCHMARK(BM_WindowPreview)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
