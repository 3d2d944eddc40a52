#pragma once

#include <QFrame>

namespace vorn::editor {

// The root editor's content area: a folder dropped on it is chosen (folderSelected). Its frame
// shows while a folder is dragged over it.
class FolderSelectView : public QFrame {
    Q_OBJECT
public:
    explicit FolderSelectView(QWidget* parent = nullptr);

signals:
    void folderSelected(const QString& path);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The dragged folder and the action it is taken with; empty when it is refused.
    QString acceptedFolder(QDropEvent* event) const;
    void setHighlighted(bool highlighted);
};

} // namespace vorn::editor
