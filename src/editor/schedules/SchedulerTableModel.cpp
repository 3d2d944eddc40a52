/*
 * Feeds a table from two lists: the rows as handed in, and a sorted copy that the view's indexes
 * refer to. Both setRows() and a header click run sortRows() inside a model reset, which rebuilds
 * the sorted copy and an equally long list of blank cached texts. data() fills those texts on
 * first request, and refresh() throws them away without sorting again. Ticking a check box writes
 * to the script's settings, refreshes and then signals. The free functions at the end set up the
 * view and produce the date and volume texts.
 */
#include "editor/schedules/SchedulerTableModel.h"

#include "app/roots/NamedImages.h"
#include "core/model/BatchScript.h"
#include "core/model/Settings.h"
#include "core/model/VolumeRoot.h"
#include "core/store/ObjectContext.h"
#include "core/util/LocalizedString.h"
#include "editor/schedules/RunOnMountController.h"
#include "editor/schedules/RunOnMountVolumeLooks.h"
#include "editor/schedules/ScheduleModification.h"
#include "editor/schedules/ScheduleSorting.h"

#include <QHeaderView>
#include <QLocale>
#include <QTableView>

namespace vorn::editor {

SchedulerTableModel::SchedulerTableModel(NextRun nextRun, QObject* parent)
    : QAbstractTableModel(parent), nextRun_(std::move(nextRun)) {
    // The volume texts come from this shared object, so the table repaints when it reports
    // volumes. With the model as receiver, Qt drops the connection when the model is destroyed.
    connect(&RunOnMountVolumeLooks::shared(), &RunOnMountVolumeLooks::volumesSeen, this,
            &SchedulerTableModel::refresh);
}

void SchedulerTableModel::setRows(QList<Row> arranged) {
    beginResetModel();
    arranged_ = std::move(arranged);
    sortRows();
    endResetModel();
}

void SchedulerTableModel::refresh() {
    // Fresh entries have known == false, so each row's texts are worked out again when next asked
    // for. The rows keep their places even if the new values would sort differently.
    shown_ = QList<Shown>(sorted_.size());
    lastRuns_.reset();
    // Without rows the last index would be in row -1, so nothing is emitted.
    if (!sorted_.isEmpty()) emit dataChanged(index(0, 0), index(rowCount() - 1, kColumnCount - 1));
}

void SchedulerTableModel::clickColumn(int column) {
    if (column == sortingColumn_)
        sortAscending_ = !sortAscending_;
    else
        sortingColumn_ = column;
    beginResetModel();
    sortRows();
    endResetModel();
}

void SchedulerTableModel::sortRows() {
    lastRuns_.reset();
    // Sorting by the next run needs every script's last run: asked of the store at once.
    if (sortingColumn_ == kSortByNextRun && !arranged_.isEmpty() && arranged_.first().script)
        if (store::ObjectContext* context = arranged_.first().script->context())
            lastRuns_ = model::Script::lastRunsOfAll(*context);
    QList<ScheduleSortRow> keys;
    keys.reserve(arranged_.size());
    // The next run is worked out just for the column that sorts by it; for the others the key
    // stays empty and nextRun_ isn't called here.
    for (const Row& row : std::as_const(arranged_))
        keys.append({row.script, sortingColumn_ == kSortByNextRun && row.script
                                     ? nextRun_(row, lastRunOf(*row.script))
                                     : std::nullopt});
    sorted_.clear();
    for (int i : sortedScheduleRows(keys, sortingColumn_, sortAscending_))
        sorted_.append(arranged_[i]);
    // The cache is indexed by sorted row, so it must be replaced whenever sorted_ is: an old entry
    // would show another script's dates.
    shown_ = QList<Shown>(sorted_.size());
}

std::optional<QDateTime> SchedulerTableModel::lastRunOf(const model::Script& script) const {
    // An unset map means the scripts have to be asked; a map that lacks the script means it has no
    // last run, and the script isn't asked again.
    if (!lastRuns_) return script.lastRun();
    const auto found = lastRuns_->constFind(&script);
    if (found == lastRuns_->cend()) return std::nullopt;
    return *found;
}

// Requires a row that has a script, since the pointer is dereferenced unchecked; data() returns
// before calling this for a row without one. Both texts are filled together, so painting the
// second date column costs no further lookup.
const SchedulerTableModel::Shown& SchedulerTableModel::shown(int row) const {
    Shown& shown = shown_[row];
    if (!shown.known) {
        const Row& at = sorted_[row];
        const model::Script& script = *at.script;
        const std::optional<QDateTime> lastRun = lastRunOf(script);
        shown = Shown{true, scheduleDateText(lastRun), scheduleDateText(nextRun_(at, lastRun))};
    }
    return shown;
}

int SchedulerTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(sorted_.size());
}

int SchedulerTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant SchedulerTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= sorted_.size()) return {};
    const Row& row = sorted_[index.row()];
    const model::Script* script = row.script;
    const bool batch = dynamic_cast<const model::BatchScript*>(script);
    if (index.column() == kEnabledColumn) {
        // The switch column answers the check state role alone. A row without a script or settings
        // gets no value, so no check box is drawn.
        if (role != Qt::CheckStateRole || !script || !script->settings()) return {};
        return script->settings()->schedulingEnabled() ? Qt::Checked : Qt::Unchecked;
    }
    if (index.column() == kNameColumn && role == Qt::DecorationRole && script)
        return app::namedIcon(batch ? QStringLiteral("BatchScript16") : QStringLiteral("Script16"));
    if (role != Qt::DisplayRole) return {};
    if (!script) return QString();
    switch (index.column()) {
    case kNameColumn:
        return script->name();
    case kLastRunColumn:
        return shown(index.row()).lastRun;
    case kNextRunColumn:
        return shown(index.row()).nextRun;
    case kVolumesColumn:
        return batch ? QString() : runOnMountVolumesText(*script);
    default:
        return QString();
    }
}

bool SchedulerTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != kEnabledColumn || role != Qt::CheckStateRole ||
        index.row() >= sorted_.size())
        return false;
    model::Script* script = sorted_[index.row()].script;
    model::Settings* settings = script ? script->settings() : nullptr;
    // Returning false tells the view that nothing changed; rows without a script or settings can't
    // be switched.
    if (!settings) return false;
    settings->setValue(u"schedulingEnabled", value.value<Qt::CheckState>() == Qt::Checked);
    noteScheduleModified(settings);
    // The refresh comes after the new value is stored, because the next run shown may depend on
    // it, and before the signal, so that listeners find the old texts already dropped.
    refresh();
    emit schedulingSwitched();
    return true;
}

Qt::ItemFlags SchedulerTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == kEnabledColumn) flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant SchedulerTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case kNameColumn:
        return localizedString("Script");
    case kLastRunColumn:
        return localizedString("Last Run");
    case kNextRunColumn:
        return localizedString("Next Run");
    case kVolumesColumn:
        return localizedString("Run on Mount");
    case kEnabledColumn:
        return localizedString("Enabled");
    default:
        return {};
    }
}

void showSchedulerTable(QTableView& table, SchedulerTableModel& model) {
    table.setModel(&model);
    table.setSelectionBehavior(QAbstractItemView::SelectRows);
    table.setWordWrap(false);
    table.setShowGrid(false);
    table.verticalHeader()->hide();
    QHeaderView& header = *table.horizontalHeader();
    // The columns fit the rows in view: fitting every row would work out every script's last
    // and next run, each a look through its runs, whenever the rows are made again.
    header.setResizeContentsPrecision(0);
    header.setSectionsClickable(true);
    header.setSectionResizeMode(QHeaderView::ResizeToContents);
    header.setSectionResizeMode(SchedulerTableModel::kNameColumn, QHeaderView::Stretch);
    // The model must handle the click before the indicator is set, because clickColumn() may flip
    // the direction. From the initial state, clicking column 1 sorts ascending, clicking it again
    // sorts descending, and then clicking column 2 stays descending.
    QObject::connect(&header, &QHeaderView::sectionClicked, &model, [&header, &model](int column) {
        model.clickColumn(column);
        header.setSortIndicatorShown(true);
        header.setSortIndicator(column,
                                model.sortAscending() ? Qt::AscendingOrder : Qt::DescendingOrder);
    });
}

QString scheduleDateText(const std::optional<QDateTime>& date) {
    if (!date || !date->isValid()) return QString();
    return QLocale().toString(date->toLocalTime(), QLocale::ShortFormat);
}

QString runOnMountVolumesText(const model::Script& script) {
    QStringList seen;
    QStringList names;
    for (const model::VolumeRoot* root :
         RunOnMountController::allInterestingRootsForScript(&script)) {
        const RunOnMountVolume volume = RunOnMountVolumeLooks::shared().volume(*root);
        // A root without a known mount path adds nothing, and roots that share a path yield at
        // most one name: two roots on one volume don't list it twice.
        if (volume.mountPath.isEmpty() || seen.contains(volume.mountPath)) continue;
        seen.append(volume.mountPath);
        if (root->autorunOnMount()) names.append(volume.name);
    }
    return names.join(QStringLiteral(", "));
}

} // namespace vorn::editor
