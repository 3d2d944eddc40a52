#pragma once

#include <QAbstractItemModel>
#include <QMimeData>
#include <QPointer>

namespace vorn::editor {

class CriterionView;
class ProCriteriaController;

// The drag format of rows moved inside the criteria outline. It carries no data: the dragged
// rows stay with the controller that started the drag, so only that outline understands it.
inline const QString kCriterionOutlineType = QStringLiteral("CriterionOutlineViewPboardType");

class CriterionDragMimeData : public QMimeData {
    Q_OBJECT
public:
    explicit CriterionDragMimeData(QObject* source);
    QObject* source() const { return source_; }

private:
    QPointer<QObject> source_;
};

// The tree of criterion rows as an outline's model: one top row, and below each group row its
// sub-rows. The rows' own views are laid over the outline's cells by the controller.
class CriteriaOutlineModel : public QAbstractItemModel {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 34;

    explicit CriteriaOutlineModel(ProCriteriaController& controller);

    QModelIndex indexOf(const CriterionView* row) const;
    CriterionView* rowAt(const QModelIndex& index) const;
    // Tells the views the whole tree may have changed.
    void reload();

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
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
    ProCriteriaController& controller_;
};

} // namespace vorn::editor
