#pragma once

#include "core/fs/FileTime.h"
#include "core/util/Result.h"

#include <QByteArray>

#include <memory>

namespace vorn::model {
class RuleMatching;
class Script;
} // namespace vorn::model

namespace vorn::engine {

class ConcreteItem;
class Item;

// What carrying out a tree's actions needs of the run it belongs to. The engine's run script
// answers for a real run; tests answer with folders of their own.
class ItemRunContext {
public:
    virtual ~ItemRunContext() = default;

    // The script whose cancel flag, progress, current item, settings and run log the run uses.
    virtual model::Script& script() = 0;
    // Every root is still where it was opened; a missing one is reported by the answer itself.
    virtual bool rootsStillExist() = 0;
    // Ends the run as failed: nothing more is done once this was called.
    virtual void fatalError() = 0;
    // One rule matching for the whole run (the scan's and the run's questions share it).
    virtual model::RuleMatching& ruleMatching() = 0;
    // The folder of the run's archive that mirrors `subpath` (native bytes, relative to the
    // roots) for objects that come from root `root`, made on demand.
    virtual Result<std::unique_ptr<ConcreteItem>> archiveSubfolder(const QByteArray& subpath,
                                                                   int root) = 0;
    // Fills a folder the run has just made on every other root: scans its children and runs
    // each at once, every copy taken from root `source`. False stops the run. With
    // rootsJustChecked the roots were found still there just before the folder was made, and
    // that answer serves for its listing.
    virtual bool scanChildrenAndRun(Item& folder, int source, bool rootsJustChecked) = 0;
    // The moment the scan of the tree began (as the kernel's coarse clock gave it): anything
    // inside a folder to delete whose status changed since then is newer than what the scan
    // saw.
    virtual fs::FileTime scanStarted() const = 0;
};

} // namespace vorn::engine
