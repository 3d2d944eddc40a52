/*
 * Answers what the carrying out of a run's item tree asks for by forwarding to the run script, its
 * current run log and a callback given at construction. The script and the rule matching are held
 * by reference, so both must outlive this object.
 */
#include "engine/run/RunScriptItemContext.h"

#include "core/model/Root.h"
#include "engine/items/ConcreteItem.h"
#include "engine/run/EngineRunScript.h"
#include "engine/runlog/RunLogWriting.h"

#include <ctime>

namespace vorn::engine {

namespace {
const QString kNoRunLogLoc = QStringLiteral("5E2C8A17-3D94-4F60-8B1E-A7C3D9F26B48");
} // namespace

RunScriptItemContext::RunScriptItemContext(EngineRunScript& script, model::RuleMatching& matching,
                                           fs::FileTime scanStarted, FolderFilling fillFolder)
    : script_(script), matching_(matching), scanStarted_(scanStarted),
      fillFolder_(std::move(fillFolder)) {}

model::Script& RunScriptItemContext::script() {
    return script_;
}

bool RunScriptItemContext::rootsStillExist() {
    return script_.rootsStillExist();
}

void RunScriptItemContext::fatalError() {
    script_.runControl().fatalError();
}

Result<std::unique_ptr<ConcreteItem>>
RunScriptItemContext::archiveSubfolder(const QByteArray& subpath, int root) {
    // The cast gives null both when there is no current log and when its kind doesn't write
    // archives. `root` is an index into the script's roots: with two roots, -1 and 2 are refused.
    // A refusal also marks the run as fatally failed.
    auto* log = dynamic_cast<RunLogWriting*>(script_.currentRunLog());
    const QList<model::Root*> roots = script_.rootsArray();
    if (!log || root < 0 || root >= roots.size()) {
        script_.runControl().fatalError();
        return Error::posix(ENOENT, kNoRunLogLoc, QStringLiteral("No archive for this run"));
    }
    return log->archiveSubfolderWithSubpath(subpath, *roots.at(root));
}

bool RunScriptItemContext::scanChildrenAndRun(Item& folder, int source, bool rootsJustChecked) {
    // Without a callback the folder counts as filled.
    return fillFolder_ ? fillFolder_(folder, source, rootsJustChecked) : true;
}

fs::FileTime coarseNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return fs::FileTime::fromTimespec(now);
}

} // namespace vorn::engine
