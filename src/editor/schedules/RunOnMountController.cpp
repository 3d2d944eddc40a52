/*
 * Collects the volume roots of one script, groups them by the mount point they were last seen at,
 * and serves each distinct mount point as a row with a tick and a name. reload() fixes the list of
 * mount points inside a model reset, while the roots behind the rows sit in a cache that rootsAt()
 * fills when a name or tick is next needed. A change in the script's context drops only that
 * cache, so the rows stay as they are until reload() runs. Names come from the shared
 * RunOnMountVolumeLooks, whose volumesSeen signal has the name column drawn again.
 */
#include "editor/schedules/RunOnMountController.h"

#include "core/model/ItemizedRoot.h"
#include "core/model/RunScript.h"
#include "core/model/VolumeRoot.h"
#include "core/store/ObjectContext.h"
#include "core/util/LocalizedString.h"
#include "editor/schedules/RunOnMountVolumeLooks.h"

#include <QHeaderView>
#include <QTableView>

namespace vorn::editor {

RunOnMountController::RunOnMountController(QObject* parent) : QAbstractTableModel(parent) {
    // The shared looks outlive this model, so passing this as the context object is what ends the
    // connection when the model goes.
    connect(&RunOnMountVolumeLooks::shared(), &RunOnMountVolumeLooks::volumesSeen, this, [this] {
        // With no rows the last index would be row -1, which is invalid and must not go out in
        // dataChanged.
        if (!mountPoints_.isEmpty())
            emit dataChanged(index(0, kNameColumn), index(rowCount() - 1, kNameColumn));
    });
}

void RunOnMountController::setScript(model::Script* script) {
    // Setting the same script again keeps the rows; only reload() reads them afresh.
    if (script == script_) return;
    script_ = script;
    // The former context must no longer clear the flag. On the first call the connection is still
    // empty and disconnecting it does nothing.
    disconnect(contextChanged_);
    if (store::ObjectContext* context = script ? script->context() : nullptr)
        contextChanged_ = connect(context, &store::ObjectContext::objectsDidChange, this,
                                  [this] { rowRootsRead_ = false; });
    reload();
}

void RunOnMountController::reload() {
    beginResetModel();
    mountPoints_.clear();
    for (const model::VolumeRoot* root : allInterestingRootsForScript(script_)) {
        const QString mountPoint = root->lastSeenFSPath();
        // Two roots last seen at /Volumes/A and one at /Volumes/B give two rows; a root with no
        // last seen path gives none.
        if (!mountPoint.isEmpty() && !mountPoints_.contains(mountPoint))
            mountPoints_.append(mountPoint);
    }
    // The cache is indexed by row, so it is stale once mountPoints_ changes. It has to be dropped
    // before endResetModel(), after which views read the rows again.
    rowRootsRead_ = false;
    endResetModel();
}

// The row is not checked here, so callers must pass one in range. Clearing rowRootsRead_ leaves
// the lists alone; they are replaced on the next call, and a reference returned earlier is good
// only until then.
const QList<model::VolumeRoot*>& RunOnMountController::rootsAt(int row) const {
    if (!rowRootsRead_) {
        // Every row gets an empty list first, so a row whose roots have all gone still has an
        // entry: its tick then reads as off.
        rowRoots_ = QList<QList<model::VolumeRoot*>>(mountPoints_.size());
        // A root that moved to a mount point without a row gives -1 and is left out until reload()
        // makes a row for it.
        for (model::VolumeRoot* root : allInterestingRootsForScript(script_))
            if (const qsizetype at = mountPoints_.indexOf(root->lastSeenFSPath()); at >= 0)
                rowRoots_[at].append(root);
        rowRootsRead_ = true;
    }
    return rowRoots_[row];
}

QList<model::VolumeRoot*> RunOnMountController::interestingRootsInRoot(model::Root* root) {
    QList<model::VolumeRoot*> found;
    // Links of other kinds are stepped over, not stopped at: a plain root holding a volume root
    // with a UUID, which holds one without, gives one result. A null root gives none.
    for (model::Root* at = root; at; at = at->anyContainedRoot()) {
        auto* volume = dynamic_cast<model::VolumeRoot*>(at);
        if (volume && !volume->volumeUUID().isEmpty()) found.append(volume);
    }
    return found;
}

QList<model::VolumeRoot*>
RunOnMountController::allInterestingRootsForScript(const model::Script* script) {
    // The cast also turns a null script into an empty result, which setScript(nullptr) relies on.
    const auto* runScript = dynamic_cast<const model::RunScript*>(script);
    if (!runScript) return {};
    QList<model::Root*> roots = runScript->rootsArray();
    if (model::Root* archive = runScript->archive()) roots.append(archive);
    QList<model::VolumeRoot*> found;
    for (model::Root* root : std::as_const(roots)) {
        // Each member of an itemized root has its own chain walked, since following
        // anyContainedRoot() from the list would lead down a single one.
        if (dynamic_cast<model::ItemizedRoot*>(root)) {
            for (model::Root* member : root->containedRootsArray())
                found += interestingRootsInRoot(member);
        } else {
            found += interestingRootsInRoot(root);
        }
    }
    return found;
}

QString RunOnMountController::volumeName(int row) const {
    // The row must be in range; data() checks it before coming here. The empty complete path makes
    // the look go by the mount point alone.
    const QList<model::VolumeRoot*>& roots = rootsAt(row);
    const QString kept = roots.isEmpty() ? QString() : roots.first()->volumeName();
    return RunOnMountVolumeLooks::shared().volume({}, mountPoints_[row], kept).name;
}

bool RunOnMountController::autorunSet(int row) const {
    if (row < 0 || row >= mountPoints_.size()) return false;
    const QList<model::VolumeRoot*>& roots = rootsAt(row);
    // The first root speaks for the row, so roots that disagree show its tick until setAutorun()
    // makes them alike.
    return !roots.isEmpty() && roots.first()->autorunOnMount();
}

void RunOnMountController::setAutorun(int row, bool on) {
    if (row < 0 || row >= mountPoints_.size()) return;
    // Roots that already hold the value are not written again.
    for (model::VolumeRoot* root : rootsAt(row))
        if (root->autorunOnMount() != on) root->setValue(u"autorunOnMount", on);
    // Both signals go out even when no root needed writing.
    emit dataChanged(index(row, kTickColumn), index(row, kTickColumn));
    emit autorunChanged();
}

int RunOnMountController::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(mountPoints_.size());
}

int RunOnMountController::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant RunOnMountController::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= mountPoints_.size()) return {};
    switch (index.column()) {
    case kTickColumn:
        if (role == Qt::CheckStateRole)
            return autorunSet(index.row()) ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::EditRole) return autorunSet(index.row());
        return {};
    case kNameColumn:
        if (role == Qt::DisplayRole) return volumeName(index.row());
        if (role == Qt::ToolTipRole) return mountPoints_[index.row()];
        return {};
    default:
        return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
    }
}

bool RunOnMountController::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != kTickColumn || index.row() >= mountPoints_.size())
        return false;
    bool on = false;
    // A partly checked state counts as off.
    if (role == Qt::CheckStateRole)
        on = value.value<Qt::CheckState>() == Qt::Checked;
    else if (role == Qt::EditRole)
        on = value.toBool();
    else
        return false;
    setAutorun(index.row(), on);
    return true;
}

Qt::ItemFlags RunOnMountController::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Without this flag the view's delegate would ignore clicks on the check box and setData()
    // would not be reached.
    if (index.column() == kTickColumn) flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant RunOnMountController::headerData(int section, Qt::Orientation orientation,
                                          int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section == kTickColumn) return QString();
    if (section == kNameColumn) return localizedString("Run When Mounted");
    return {};
}

void showRunOnMountTable(QTableView& table, RunOnMountController& model) {
    table.setModel(&model);
    table.verticalHeader()->hide();
    table.setShowGrid(false);
    table.setWordWrap(false);
    table.setSelectionMode(QAbstractItemView::NoSelection);
    // The header has sections to set only once the table has its model, so this must follow
    // setModel().
    table.horizontalHeader()->setSectionResizeMode(RunOnMountController::kTickColumn,
                                                   QHeaderView::ResizeToContents);
    table.horizontalHeader()->setSectionResizeMode(RunOnMountController::kNameColumn,
                                                   QHeaderView::Stretch);
}

} // namespace vorn::editor
