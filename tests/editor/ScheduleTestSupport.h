#pragma once

#include "EditorTestSupport.h"

#include "core/model/VolumeRoot.h"

#include <QDateTime>

namespace vorn::test {

// The main window with the editor's scripts list and schedule pane, over a store whose model
// carries every kind of schedule rule.
class ScheduleFixture : public ScriptsListFixture {
protected:
    void SetUp() override;

    // A rule of the entity in the script's schedule rules, with "order" its place.
    store::ManagedObject* addRule(model::Script& script, const QString& entity);
    // A whole volume (by a made-up UUID) last seen at the mount point, with a folder on it, in
    // the script's roots; or, with an owner root, inside that root (a list).
    model::VolumeRoot* addVolumeRoot(model::Script& script, const QString& mountPoint,
                                     store::ManagedObject* list = nullptr);
    // Whether the date lies within the moments before and after.
    static bool isBetween(const QDateTime& date, const QDateTime& before, const QDateTime& after);
    // Writes the widget's picture as screenshots/<name> under the build tree.
    static void saveScreenshot(QWidget& widget, const QString& name);
};

} // namespace vorn::test
