#pragma once

#include "app/roots/FreshLooks.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace vorn::model {
class VolumeRoot;
}

namespace vorn::editor {

// Where a volume root's volume is mounted and what it is called, as the run-on-mount tables
// show them: the volume holding the root's path now or, when that is unknown, the one at the
// path where the root was last seen.
struct RunOnMountVolume {
    QString mountPath;
    QString name;

    bool operator==(const RunOnMountVolume&) const = default;
};

// Looks at the disk for the volume of a root with these paths: a volume that stopped answering
// holds the caller for as long as it does. Safe on any thread.
RunOnMountVolume lookAtRunOnMountVolume(const QString& completePath, const QString& lastSeenFSPath);

// The volumes of the roots the schedule tables and the run-on-mount sheet show, looked at off
// the window's thread: those rows are drawn again and again, and a volume that stopped
// answering would hold the window each time. Until a look ends a root's volume is where the
// root was last seen, under the name the root keeps. Main thread.
class RunOnMountVolumeLooks : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kFreshMs = 2000;
    // The key is the root's complete path and the path it was last seen at.
    using Look = std::function<RunOnMountVolume(const QStringList& paths)>;

    // The one the windows share.
    static RunOnMountVolumeLooks& shared();

    explicit RunOnMountVolumeLooks(Look look = {}, QObject* parent = nullptr);
    ~RunOnMountVolumeLooks() override;

    // The root's volume as last looked at, or as the root last saw it.
    RunOnMountVolume volume(const model::VolumeRoot& root);
    // The same for a root of these paths that keeps this volume name.
    RunOnMountVolume volume(const QString& completePath, const QString& lastSeenFSPath,
                            const QString& keptName);
    // Looks with this from now on, everything known forgotten.
    void setLook(Look look);

signals:
    // A look found a volume other than the one known: what is drawn may be out of date.
    void volumesSeen();

private:
    app::FreshLooks<QStringList, RunOnMountVolume> looks_;
};

} // namespace vorn::editor
