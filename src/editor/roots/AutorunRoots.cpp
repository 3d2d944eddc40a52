/*
 * Carries run-on-mount flags from a script's roots to a new root by wrapping the model's roots in
 * adapters that the autorun functions read and write. One Arena owns the adapters of a call,
 * including those made while contained roots are walked, so pointers to them hold until
 * carryRunOnMountState returns.
 */
#include "editor/roots/AutorunRoots.h"

#include "core/codes/AutorunState.h"
#include "core/model/ItemizedRoot.h"
#include "core/model/Root.h"
#include "core/model/RunScript.h"
#include "core/model/VolumeRoot.h"
#include "core/volumes/MountedVolumes.h"

#include <deque>

namespace vorn::editor {

namespace {

// The model's roots as the run-on-mount pair reads them. The adapters of contained roots are
// made as they are asked for and live as long as the arena.
class Arena;

class RootAdapter : public AutorunRoot {
public:
    RootAdapter(model::Root& root, Arena& arena) : root_(root), arena_(arena) {}
    Kind autorunKind() const override {
        if (dynamic_cast<const model::VolumeRoot*>(&root_)) return Kind::Volume;
        if (dynamic_cast<const model::ItemizedRoot*>(&root_)) return Kind::Itemized;
        return Kind::Other;
    }
    QString completePath() const override { return root_.completePath(); }
    bool autorunOnMount() const override { return root_.value(u"autorunOnMount").toBool(); }
    void setAutorunOnMountRecursively(bool value) override {
        model::recursivelyTraverseRootSettingValueForKey(&root_, value,
                                                         QStringLiteral("autorunOnMount"));
    }
    std::vector<AutorunRoot*> containedRoots() const override;

private:
    model::Root& root_;
    Arena& arena_;
};

class Arena {
public:
    // A deque keeps its elements in place when it grows at the end, so adapters handed out earlier
    // stay valid; a vector could move them.
    AutorunRoot* adapt(model::Root& root) { return &adapters_.emplace_back(root, *this); }

private:
    std::deque<RootAdapter> adapters_;
};

// Each call makes new adapters, even for roots adapted before, so comparing adapter pointers
// doesn't tell whether two stand for the same root.
std::vector<AutorunRoot*> RootAdapter::containedRoots() const {
    std::vector<AutorunRoot*> contained;
    for (model::Root* root : root_.containedRootsArray())
        contained.push_back(arena_.adapt(*root));
    return contained;
}

// A missing mount path is reported as nullopt, never as an empty string that could pass for a
// path.
std::optional<QString> mountPathOf(const QString& path) {
    if (path.isEmpty()) return std::nullopt;
    const QString mountPath = volumes::mountPathForPath(path);
    if (mountPath.isEmpty()) return std::nullopt;
    return mountPath;
}

} // namespace

void carryRunOnMountState(const model::RunScript* script, model::Root& newRoot) {
    if (!script) return;
    Arena arena;
    std::vector<AutorunRoot*> roots;
    for (model::Root* root : script->rootsArray())
        roots.push_back(arena.adapt(*root));
    const AutorunStatus status = autorunStatusForMountPoints(roots, &mountPathOf);
    // Without any state to carry, newRoot isn't touched.
    if (status.isEmpty()) return;
    restoreAutorunState(*arena.adapt(newRoot), status, &mountPathOf);
}

} // namespace vorn::editor
