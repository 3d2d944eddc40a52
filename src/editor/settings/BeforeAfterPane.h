#pragma once

#include <QWidget>

class QToolButton;
class QPushButton;

namespace vorn::app {
class AppShell;
}

namespace vorn::model {
class Script;
}

namespace vorn::editor {

class BeforeAfterArrayController;
class DeletingTableView;

// The "Before & After" page of a script's settings: its actions before the run and after it,
// side by side, each list with its add menu, edit and delete buttons.
class BeforeAfterPane : public QWidget {
    Q_OBJECT
public:
    explicit BeforeAfterPane(app::AppShell& shell, QWidget* parent = nullptr);
    ~BeforeAfterPane() override;

    // Shows the script's lists; nullptr shows none.
    void setScript(model::Script* script);

    BeforeAfterArrayController& beforeActions() const { return *before_; }
    BeforeAfterArrayController& afterActions() const { return *after_; }
    DeletingTableView& beforeTable() const { return *beforeTable_; }
    DeletingTableView& afterTable() const { return *afterTable_; }
    QToolButton& beforeAddButton() const { return *beforeAdd_; }
    QToolButton& afterAddButton() const { return *afterAdd_; }

private:
    QWidget* makeList(BeforeAfterArrayController& list, DeletingTableView*& table,
                      QToolButton*& addButton, const QString& title);

    BeforeAfterArrayController* before_;
    BeforeAfterArrayController* after_;
    DeletingTableView* beforeTable_ = nullptr;
    DeletingTableView* afterTable_ = nullptr;
    QToolButton* beforeAdd_ = nullptr;
    QToolButton* afterAdd_ = nullptr;
};

class SettingsView;

// Puts the action lists into the settings view's "Before & After" tab, following the script the
// view shows; they live as long as the view.
BeforeAfterPane* addBeforeAfterTab(app::AppShell& shell, SettingsView& view);

} // namespace vorn::editor
