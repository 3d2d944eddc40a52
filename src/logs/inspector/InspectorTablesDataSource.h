#pragma once

#include "app/runs/RemoteItemCalls.h"

#include <QList>
#include <QObject>
#include <QStandardItemModel>
#include <QString>

#include <cstdint>
#include <optional>

namespace vorn::logs {

// One row of the volumes table: the roots (and the archive) on one volume, told apart by where
// the volume is mounted, never by its name, which two volumes may share.
struct InspectorVolumeRow {
    QString mountPath;
    QString name;
    std::int64_t sizeDelta = 0;
    // The room left on the volume; none when it can't be read.
    std::optional<std::int64_t> freeSpace;
    bool exceedsFreeSpace() const { return freeSpace && *freeSpace < sizeDelta; }
};

// Adds a path's size change to the row of the volume that holds it (a new row for a volume not
// met yet); a path whose volume can't be found is left out. Looks at the disk: off the window's
// thread.
void addToVolumeRows(QList<InspectorVolumeRow>& rows, const QString& path, std::int64_t delta);
// The rows in the order the table shows them: by name, case ignored, then by mount path.
void sortVolumeRows(QList<InspectorVolumeRow>& rows);

// The two tables of a preview's overall statistics: how many items each action has, and how
// much each volume's use changes. Every figure is asked of the engine without waiting; the
// tables fill in as the answers come, and an engine that doesn't answer leaves them as they are.
class InspectorTablesDataSource : public QObject {
    Q_OBJECT
public:
    static constexpr int kActionCount = 7;

    explicit InspectorTablesDataSource(QObject* parent = nullptr);

    // The preview's top item, or none: the tables start over.
    void setPreviewRootItem(const std::optional<app::RemoteItem>& root);

    QStandardItemModel& actionsTable() { return actions_; }
    QStandardItemModel& volumesTable() { return volumes_; }
    const QList<InspectorVolumeRow>& volumeRows() const { return rows_; }

signals:
    // Another answer went into the tables.
    void tablesChanged();

private:
    // The volume rows once every root's path and size change (and the archive's) are in.
    struct Pending;
    void askVolumes(const app::RemoteItem& root, quint64 generation);
    void showVolumes();

    QStandardItemModel actions_;
    QStandardItemModel volumes_;
    QList<InspectorVolumeRow> rows_;
    // Each root shown starts a generation; answers about an older one are dropped.
    quint64 generation_ = 0;
};

} // namespace vorn::logs
