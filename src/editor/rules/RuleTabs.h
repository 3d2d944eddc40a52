#pragma once

#include <QObject>

#include <memory>

class QPushButton;

namespace vorn::app {
class AppShell;
}

namespace vorn::editor {

class DeletingTableView;
class RuleArrayController;
class SettingsView;

// The settings view's "Rules" and "Archive Rules" tabs: each list of the shown script's rules in
// a table with its commands (add, edit, duplicate, remove). They follow the script the view
// shows, and reset its monitor data through the view.
class RuleTabs : public QObject {
    Q_OBJECT
public:
    RuleTabs(app::AppShell& shell, SettingsView& view);
    ~RuleTabs() override;

    struct List {
        std::unique_ptr<RuleArrayController> controller;
        DeletingTableView* table = nullptr;
        QPushButton* add = nullptr;
        QPushButton* edit = nullptr;
        QPushButton* duplicate = nullptr;
        QPushButton* remove = nullptr;
    };
    const List& rules() const { return rules_; }
    const List& archiveRules() const { return archiveRules_; }

private:
    void fill(List& list, QWidget* page);

    List rules_;
    List archiveRules_;
};

// Puts the rule lists into the view's tabs; they live as long as the view.
RuleTabs* addRuleTabs(app::AppShell& shell, SettingsView& view);

} // namespace vorn::editor
