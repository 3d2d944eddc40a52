#pragma once

#include <QTableView>

#include <functional>

namespace vorn::editor {

// The list of folders of a list root in the root editor. Folders dragged onto it join the list
// (with the link action when offered, else copy, never move); anything that isn't a folder is
// refused. Its rows can't be dragged out.
class RootListTable : public QTableView {
    Q_OBJECT
public:
    explicit RootListTable(QWidget* parent = nullptr);

    // Takes the dropped folders, in the drag's order.
    void setFolderReceiver(std::function<void(const QStringList& paths)> receiver);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool acceptable(QDropEvent* event) const;
    std::function<void(const QStringList&)> receiver_;
};

} // namespace vorn::editor
