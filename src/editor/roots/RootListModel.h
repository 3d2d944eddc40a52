#pragma once

#include <QAbstractTableModel>
#include <QList>

namespace vorn::model {
class Root;
}

namespace vorn::editor {

// The rows of a list root in the root editor: its contained roots sorted by their leaf names
// (case-insensitively, in the user's language). Column 0 shows a root's icon, column 1 its
// description.
class RootListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RootListModel(QObject* parent = nullptr);

    // The list shown; none: no rows.
    void setListRoot(model::Root* list);
    model::Root* listRoot() const { return list_; }
    // Reads the members again.
    void reload();
    const QList<model::Root*>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    model::Root* list_ = nullptr;
    QList<model::Root*> rows_;
};

// The members of a list root sorted as the editor's list shows them.
QList<model::Root*> sortedListMembers(const model::Root& list);

} // namespace vorn::editor
