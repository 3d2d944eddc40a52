#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

namespace vorn {
class Error;
}

namespace vorn::model {
class Script;
}

namespace vorn::engine {

class Item;
class RunControl;

// What the engine does with a script of a kind it runs: previews, runs and the preview's tree.
// The model's script knows nothing of it; the engine's classes for "RunScript" and
// "BatchScript" carry it.
class RunControlled {
public:
    virtual ~RunControlled() = default;

    virtual RunControl& runControl() = 0;
    // A run is about to be asked for (the engine was started to run the script): what the run
    // begins with may start now, beside the rest of the engine's start.
    virtual void prepareForRun() {}
    virtual bool preparePreviewWithInRun(bool inRun) = 0;
    virtual void run() = 0;
    virtual void endRunWithEndStatus(int status) = 0;
    // Something the run can't go on without failed (its archive folder, its source): the run
    // ends failed.
    virtual void fatalError() = 0;
    // A volume of the run went away under an item (the run log saw "no such volume"): the run ends.
    virtual void volumeDisappeared(const Error& error) = 0;
    virtual bool rootsStillExist() = 0;
    // The bytes the run will move; only known once a preview has weighed its tree.
    virtual quint64 bytesTotal() const = 0;

    // Whether the script builds a preview tree of its own: a run script does, a batch shows its
    // members' trees instead.
    virtual bool hasPreviewTree() const { return false; }
    // The top of its own tree: null without one, or before a preview has built it.
    virtual Item* previewRoot() { return nullptr; }
    // The tops of the trees a preview shows: its own, or one per member for a batch.
    virtual QList<Item*> previewRoots() = 0;
    virtual void setFilterWithString(const QString& filter, quint16 flags) = 0;
};

// The engine's side of a script, or null for a kind this engine doesn't run.
RunControlled* runControlledOf(model::Script& script);

} // namespace vorn::engine
