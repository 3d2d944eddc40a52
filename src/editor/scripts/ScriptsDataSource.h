#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QPointer>

namespace vorn::app {
class AppShell;
}

namespace vorn::model {
class Script;
}

namespace vorn::editor {

class ScriptsTableView;

// The rows of the scripts list: "Summary", "Schedule", the "Scripts" header and the run scripts,
// then, when there are batch scripts, the "Batch Scripts" header (the divider) and the batch
// scripts; each group in "order". Every row is derived from the shell's scripts controller. It
// renames, deletes and reorders scripts, and runs the steps that follow a change of the
// selected row.
class ScriptsDataSource : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int kSummaryRow = 0;
    static constexpr int kScheduleRow = 1;
    static constexpr int kScriptsHeaderRow = 2;
    static constexpr int kFirstScriptRow = 3;

    explicit ScriptsDataSource(app::AppShell& shell, QObject* parent = nullptr);
    void setTableView(ScriptsTableView* view);

    // Reads the scripts from the shell's controller again.
    void reload();

    int numRunScripts() const { return int(runScripts_.size()); }
    int runBatchDividerRow() const { return numRunScripts() + kFirstScriptRow; }
    // The row of a run script; -1 when it is not one of them.
    int rowForRunScript(const model::Script& script) const;
    // The script on a row; nullptr for the fixed rows, the headers and past the end.
    model::Script* scriptForTableIndex(int row) const;
    bool isHeaderRow(int row) const;
    // Whether the row can be renamed and offers the context menu: script rows.
    bool shouldEditRow(int row) const { return scriptForTableIndex(row); }
    // The row's height in the table, from the height of one line of text.
    int heightOfRow(int row, int lineHeight) const;

    // Asks, then deletes the script on the row with its run records, their files and its
    // catalog; refused while the script is queued or running.
    void deleteItemAtRow(int row);
    // The steps that follow the selection of a row (-1: none): the panes switch and the
    // controller's selection follows.
    void selectionDidChange(int row);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

private:
    // Whether the scripts on `rows` may be dragged together, and dropped above `target`.
    bool canDragRows(const QList<int>& rows) const;
    bool validateDrop(const QMimeData* data, int target) const;
    // Puts the scripts as one block before `before` (nullptr: last) among all scripts, numbers
    // every script 0..n-1 and selects the block.
    void placeScripts(const QList<model::Script*>& block, model::Script* before);
    void selectScripts(const QList<model::Script*>& scripts);

    app::AppShell& shell_;
    QPointer<ScriptsTableView> view_;
    QList<model::Script*> runScripts_;
    QList<model::Script*> batchScripts_;
};

} // namespace vorn::editor
