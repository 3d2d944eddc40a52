#pragma once

#include "MainWindowTestSupport.h"

#include "core/model/BatchScript.h"
#include "core/model/Root.h"
#include "core/model/RunScript.h"
#include "editor/settings/SettingsView.h"

#include <QAbstractButton>
#include <QStringList>

#include <initializer_list>

namespace vorn::test {

// The main window with the editor's scripts list and settings pane over a store of its own, the
// window shown, the daemon's monitor recording.
class SettingsFixture : public MainWindowFixture {
protected:
    void SetUp() override;
    // The pane the program's factory makes.
    virtual app::ApplicationParts parts();

    // Quits as the user does (saving the store and the settings) and launches again.
    void relaunch();

    editor::SettingsView& view();
    // Selects the script and shows it, as choosing its row does.
    void show(model::Script& script);

    // A run script with roots of the given entities, in order ("" for none at that order).
    model::RunScript* addRunScript(const QString& name, std::initializer_list<const char*> roots);
    model::BatchScript* addBatchScript(const QString& name);
    // A folder root at the path (a PathRoot holding it).
    model::Root* folderRoot(const QString& path);
    model::Root* rootOfOrder(const model::RunScript& script, double order);

    // Runs a split pane's collapse or expansion to its end.
    void finishAnimations();
    // Makes the tab that holds the button current and clicks it with the mouse.
    void click(QAbstractButton& button);
    // The uuid lists the daemon was asked to forget since the last call, each sorted and joined.
    QStringList newlyForgotten();
    // The sorted, joined uuids of the script's leaf roots, as the monitor records them.
    static QString leafUUIDs(const model::RunScript& script);
    // How many objects of the entity (its kinds too) the store holds.
    int storedCount(const QString& entity);
    // Roots in the store, once the window's context is saved, that nothing holds: no script, no
    // containing root.
    int ownerlessRoots();

    // Writes the window's settings pane under the build tree's screenshots.
    void screenshot(QWidget& widget, const QString& name);

private:
    void launchAndShow();

    int forgottenSeen_ = 0;
};

} // namespace vorn::test
