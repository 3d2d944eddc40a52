#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

class QTableView;

namespace vorn::model {
class Root;
class Script;
class VolumeRoot;
} // namespace vorn::model

namespace vorn::editor {

// The volumes a script's roots live on, one row per mount point, each with the tick that makes
// the script run when that volume is mounted. The tick is the "autorunOnMount" of the script's
// volume roots that were last seen at that mount point, all of them together.
//
// Column 0 is the tick (a check box), column 1 the volume's name.
class RunOnMountController : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { kTickColumn = 0, kNameColumn = 1 };

    explicit RunOnMountController(QObject* parent = nullptr);

    // The script shown; nullptr shows nothing. The rows are read again when it changes.
    void setScript(model::Script* script);
    model::Script* script() const { return script_; }
    // Reads the rows again (the script's roots changed).
    void reload();

    // The volume roots with a volume UUID on the root's chain: the root, then any one contained
    // root, and so on down.
    static QList<model::VolumeRoot*> interestingRootsInRoot(model::Root* root);
    // Those of the script's roots in "order" (a list root giving its members' in their order),
    // then those of its archive. None for a batch script or none.
    static QList<model::VolumeRoot*> allInterestingRootsForScript(const model::Script* script);

    // The rows: the distinct mount points the interesting roots were last seen at, in the order
    // met.
    const QStringList& distinctMountPoints() const { return mountPoints_; }
    // The tick of a row: the first interesting root's at that mount point; false out of range.
    bool autorunSet(int row) const;
    // Sets the tick of every interesting root at the row's mount point.
    void setAutorun(int row, bool on);
    // The name of the volume at the row's mount point, never waiting on the volume: until it
    // has been looked at, the name the roots there keep.
    QString volumeName(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Only the tick column takes a value, and the tick becomes that value.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    // A tick changed: the scheduled scripts' table shows the volumes that run them.
    void autorunChanged();

private:
    // The interesting roots last seen at the row's mount point, in the order met: read once for
    // all rows, and again after the script's context changed (a root moved, went or came).
    const QList<model::VolumeRoot*>& rootsAt(int row) const;

    model::Script* script_ = nullptr; // owned by the context
    QStringList mountPoints_;
    QMetaObject::Connection contextChanged_;
    mutable QList<QList<model::VolumeRoot*>> rowRoots_;
    mutable bool rowRootsRead_ = false;
};

// Shows the model in the table: the tick column narrow, the names taking the rest.
void showRunOnMountTable(QTableView& table, RunOnMountController& model);

} // namespace vorn::editor
