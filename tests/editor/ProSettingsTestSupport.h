#pragma once

#include "SettingsTestSupport.h"

#include "editor/roots/ProRootArrayController.h"
#include "editor/settings/ProSettingsView.h"

namespace vorn::test {

// The Pro settings pane of the program, over a script whose roots the test makes.
class ProSettingsFixture : public SettingsFixture {
protected:
    editor::ProSettingsView& pro() { return dynamic_cast<editor::ProSettingsView&>(view()); }
    editor::ProRootArrayController& rows() { return pro().allRoots(); }

    // A run script with folder roots at the paths, in order; the first is the master root when
    // `backup`.
    model::RunScript* addProScript(const QString& name, const QStringList& paths, bool backup);
    // The paths of the script's roots in "order", the master root marked "*".
    QStringList rootsInOrder(const model::RunScript& script);
    // The texts of the table's rows (number and description).
    QStringList rowTexts();
    bool ordersDense(const model::RunScript& script);
    QList<int> selectedRows();
};

} // namespace vorn::test
