#pragma once

#include "core/model/RuleMatching.h"
#include "engine/running/ItemRunContext.h"

#include <functional>

namespace vorn::engine {

class EngineRunScript;

// A real run's answers for carrying out its tree: the run script's progress, cancel and fatal
// error, its run log's archive folders, and the scanner's filling of new folders.
class RunScriptItemContext : public ItemRunContext {
public:
    using FolderFilling = std::function<bool(Item& folder, int source, bool rootsJustChecked)>;

    RunScriptItemContext(EngineRunScript& script, model::RuleMatching& matching,
                         fs::FileTime scanStarted, FolderFilling fillFolder);

    model::Script& script() override;
    bool rootsStillExist() override;
    void fatalError() override;
    model::RuleMatching& ruleMatching() override { return matching_; }
    Result<std::unique_ptr<ConcreteItem>> archiveSubfolder(const QByteArray& subpath,
                                                           int root) override;
    bool scanChildrenAndRun(Item& folder, int source, bool rootsJustChecked) override;
    fs::FileTime scanStarted() const override { return scanStarted_; }

private:
    EngineRunScript& script_;
    model::RuleMatching& matching_;
    fs::FileTime scanStarted_;
    FolderFilling fillFolder_;
};

// The kernel's coarse clock, which stamps the times of changed objects: a change made after
// this moment carries a status-change time no earlier than it.
fs::FileTime coarseNow();

} // namespace vorn::engine
