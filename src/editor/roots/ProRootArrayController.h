#pragma once

#include "editor/base/DNDArrayController.h"

#include <QPointer>

namespace vorn::model {
class Root;
class RunScript;
class Script;
} // namespace vorn::model

namespace vorn::editor {

class RootDropView2;

// The rows of the Pro roots table: every root of the script but its master root (the source of
// a backup, which has a well of its own), numbered from 1 in "order". Folders dropped between
// rows become new roots there, a folder dropped onto a row replaces that row's root through the
// destination well, and rows move by drag. Every change leaves "order" dense, 0..n-1 over all
// the script's roots, the master root included.
class ProRootArrayController : public DNDArrayController {
    Q_OBJECT
public:
    explicit ProRootArrayController(store::ObjectContext& context, QObject* parent = nullptr);

    // The script whose roots are shown; a batch script or none shows no rows.
    void setScript(model::Script* script);
    model::RunScript* script() const;
    // The well that shows the selected row's root: it takes a folder dropped onto a row.
    void setDestinationWell(RootDropView2* well);
    void setLocationsTitle(const QString& title);

    // The root of a table row, skipping the master root; nullptr past the end.
    model::Root* rootForRow(int row) const;
    // The table row of a root; -1 for the master root or a root not shown.
    int rowForRoot(const model::Root* root) const;
    // Sorts the script's roots by "order" and numbers them 0..n-1.
    void renormalizeRootOrders();
    // Reads the roots again.
    void refresh() { reload(); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    Qt::DropActions supportedDropActions() const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

signals:
    // A drop changed the rows or the selection: the pane shows the selected row again.
    void selectionChangedByDrop();

private:
    model::Root* masterRoot() const;
    // The roots of the rows, as the views were last told of them.
    const QList<model::Root*>& rows() const;
    void moveRow(int movedRow, int target);
    void insertFolders(const QStringList& paths, int row);
    void replaceRowRoot(const QString& path, int row);

    QPointer<RootDropView2> destinationWell_;
    mutable QList<model::Root*> rows_;
    mutable bool rowsRead_ = false;
    QString locationsTitle_;
};

} // namespace vorn::editor
