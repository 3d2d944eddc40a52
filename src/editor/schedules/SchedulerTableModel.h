#pragma once

#include <QAbstractTableModel>
#include <QDateTime>
#include <QHash>
#include <QList>

class QTableView;

#include <functional>
#include <optional>

namespace vorn::model {
class ScheduleRule;
class Script;
} // namespace vorn::model

namespace vorn::editor {

// The table of scheduled scripts both schedule panes show: one row per schedule (the weekly
// pane) or per script (the Pro pane), each with its script's name, last run, next run, the
// volumes whose mounting runs it and its scheduling switch, the only column the user edits.
// Clicking a column's header sorts by it; clicking it again reverses the order.
class SchedulerTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        kNameColumn = 0,
        kLastRunColumn,
        kNextRunColumn,
        kVolumesColumn,
        kEnabledColumn,
        kColumnCount
    };

    struct Row {
        model::Script* script = nullptr;         // none: a schedule no script uses
        model::ScheduleRule* schedule = nullptr; // none in the Pro pane
    };
    // The next run a row shows, given its script's last run.
    using NextRun = std::function<std::optional<QDateTime>(const Row&,
                                                           const std::optional<QDateTime>& lastRun)>;

    explicit SchedulerTableModel(NextRun nextRun, QObject* parent = nullptr);

    // The rows as they come (the arranged content), sorted by the current column.
    void setRows(QList<Row> arranged);
    const QList<Row>& sortedRows() const { return sorted_; }
    // The values shown changed, not the rows.
    void refresh();

    // A click on a column's header: a new column becomes the sort column (the direction
    // stays), the current one reverses the direction.
    void clickColumn(int column);
    int sortingColumn() const { return sortingColumn_; }
    bool sortAscending() const { return sortAscending_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    // The user switched a script's scheduling.
    void schedulingSwitched();

private:
    // A row's last and next run, worked out once until refresh(): a script's last run goes
    // through all its runs, and the table asks for every row's text whenever it fits its
    // columns.
    struct Shown {
        bool known = false;
        QString lastRun;
        QString nextRun;
    };
    void sortRows();
    const Shown& shown(int row) const;
    // The script's last run: from the one query for every script's made to sort the rows, until
    // refresh(), else asked of the script.
    std::optional<QDateTime> lastRunOf(const model::Script& script) const;

    NextRun nextRun_;
    QList<Row> arranged_;
    QList<Row> sorted_;
    mutable QList<Shown> shown_; // by sorted row
    // Every script's last run as the store answered while sorting by the next run; none
    // otherwise, or where the store couldn't answer in one query.
    std::optional<QHash<const model::Script*, QDateTime>> lastRuns_;
    int sortingColumn_ = -1;
    bool sortAscending_ = true;
};

// Shows the model in the table: one line per row, the name column taking the room left, a click
// on a header sorting by its column (with the header's indicator).
void showSchedulerTable(QTableView& table, SchedulerTableModel& model);

// A date in the user's short date-and-time format; empty for none.
QString scheduleDateText(const std::optional<QDateTime>& date);
// The names of the volumes whose mounting runs the script, each once, joined by ", ": its
// interesting roots' volumes, found where the root's path lies now or, when that is unknown,
// where the root was last seen. Never waits on a volume: what is shown until a look at the
// volumes ends is where the roots were last seen, under the names they keep.
QString runOnMountVolumesText(const model::Script& script);

} // namespace vorn::editor
