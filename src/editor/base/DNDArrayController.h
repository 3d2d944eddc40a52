#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>
#include <QString>

class QAbstractItemView;

namespace vorn::store {
struct ChangeSet;
class ManagedObject;
class ObjectContext;
} // namespace vorn::store

namespace vorn::editor {

// The rows of an ordered list: the members of one object's to-many, sorted by "order", whose
// user reorders them by dragging rows inside the list's own table. Every completed move leaves
// "order" dense, 0..n-1 in the shown order. The rows follow the context's changes.
class DNDArrayController : public QAbstractTableModel {
    Q_OBJECT
public:
    // A column shows one key of each member.
    struct Column {
        QString title;
        QString key;
        bool editable = false;
    };

    DNDArrayController(store::ObjectContext& context, QList<Column> columns,
                       QObject* parent = nullptr);

    // The list shows owner's to-many `key`; a null owner shows nothing.
    void setContent(store::ManagedObject* owner, const QString& key);
    store::ManagedObject* contentOwner() const { return owner_; }
    // The table whose rows these are: it drags and drops through this model.
    void setTableView(QAbstractItemView* view);
    QAbstractItemView* tableView() const { return view_; }

    const QList<store::ManagedObject*>& arrangedObjects() const { return arranged_; }
    // Sorts the members by "order" again.
    void rearrangeObjects();

    // Puts the members on `rows` as one block, in their order, where row `target` stood, and
    // numbers the list 0..n-1.
    void moveRows(const QList<int>& rows, int target);
    // Deletes the members on the rows; the others keep their place and are numbered by it
    // (members without "order" keep none).
    virtual void removeObjectsAtArrangedObjectIndexes(const QList<int>& rows);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

protected:
    // Whether a drag may be dropped, and what it does: its rows moved to `target`. A drop is
    // always retargeted between rows, above the row it is over.
    virtual bool validateDrop(const QMimeData* data, int target) const;
    virtual bool acceptDrop(const QMimeData* data, int target);
    // Selects `count` rows of the table from `first`.
    void selectRows(int first, int count);
    store::ObjectContext& context() const { return context_; }
    // Reads the members again and tells the views.
    void reload();

private:
    void contextChanged(const store::ChangeSet& changes);

    store::ObjectContext& context_;
    QList<Column> columns_;
    store::ManagedObject* owner_ = nullptr;
    QString key_;
    QList<store::ManagedObject*> arranged_;
    QPointer<QAbstractItemView> view_;
};

} // namespace vorn::editor
