#pragma once

#include <QWidget>

#include <memory>

class QMenu;
class QPushButton;

namespace vorn::app {
class AppShell;
}

namespace vorn::model {
class BatchScript;
}

namespace vorn::editor {

class BatchScriptArrayController;
class DeletingTableView;

// The member scripts of a batch script: their table, into which run scripts are dragged from the
// scripts list, an Add menu of the run scripts not yet members and a Remove of the selected
// ones. The table's context menu offers the same, and every part is reached with Tab.
class BatchMembersView : public QWidget {
    Q_OBJECT
public:
    explicit BatchMembersView(app::AppShell& shell, QWidget* parent = nullptr);
    ~BatchMembersView() override;

    void setBatchScript(model::BatchScript* batch);

    DeletingTableView& table() const { return *table_; }
    BatchScriptArrayController& members() const { return *members_; }
    QPushButton& addButton() const { return *addButton_; }
    QPushButton& removeButton() const { return *removeButton_; }
    // The run scripts to add, rebuilt each time it opens.
    QMenu& addMenu() const { return *addMenu_; }

private:
    void fillAddMenu();
    void removeSelected();
    void updateButtons();

    app::AppShell& shell_;
    std::unique_ptr<BatchScriptArrayController> members_;
    DeletingTableView* table_ = nullptr;
    QPushButton* addButton_ = nullptr;
    QPushButton* removeButton_ = nullptr;
    QMenu* addMenu_ = nullptr;
    QMenu* contextMenu_ = nullptr;
};

} // namespace vorn::editor
