#pragma once

#include "editor/base/DNDArrayController.h"
#include "editor/rules/RuleSheet.h"

#include <QPointer>

#include <functional>

class QAbstractItemView;
class QWidget;

namespace vorn::app {
class AppShell;
}

namespace vorn::model {
class Rule;
class Script;
} // namespace vorn::model

namespace vorn::editor {

// What a rule list needs of the window around it.
struct RuleListHost {
    // The script whose settings are shown; nullptr when none is.
    std::function<model::Script*()> currentScript;
    // Makes the daemon forget the monitor data of the current script's roots.
    std::function<void()> resetStillpassData;
    // The window the rule sheet opens over.
    std::function<QWidget*()> window;
};
// The host of the application's main window: its current script, its monitor data.
RuleListHost ruleListHostFor(app::AppShell& shell);

// One of a script's two ordered lists of rules, "rules" or "archiveRules" of its settings: rules
// are added, duplicated, removed, switched on or off, reordered by dragging, and edited in the
// rule sheet. Dropping files on the list opens the sheet on a new rule for those paths. Every
// change that alters which items are matched makes the daemon forget the script's monitor data.
class RuleArrayController : public DNDArrayController {
    Q_OBJECT
public:
    static constexpr int kEnabledColumn = 0;
    static constexpr int kNameColumn = 1;

    // `key` names the settings' list; one whose name holds "archive" is the archive-rule list.
    RuleArrayController(store::ObjectContext& context, QString key, RuleListHost host,
                        QObject* parent = nullptr);
    ~RuleArrayController() override;

    bool isArchiveList() const { return archive_; }
    // Deletes the rules with their criteria trees and numbers the others again; the script's
    // monitor data is reset.
    void removeObjectsAtArrangedObjectIndexes(const QList<int>& rows) override;
    // Shows the rules of the script's settings (none for nullptr).
    void showScript(model::Script* script);

    // The list's commands. Without a current script they do nothing.
    void add();
    void remove();
    void duplicate();
    void edit();
    bool duplicateRulesAtIndexes(QList<int> rows);
    // Opens the sheet on the rule, window-modal; the sheet's end stores or drops its changes.
    void editRule(model::Rule* rule);
    // Ends the open sheet as its OK (true) or Cancel button does.
    void closeEditRuleSheet(bool ok);

    // The sheet; nullptr until the first edit.
    RuleSheet* ruleEditPanel() const { return sheet_; }
    bool inNewRule() const { return inNewRule_; }
    model::Rule* ruleAt(int row) const;

    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

    // Sets up the table: drags, drops and a double click that edits.
    void setRulesTableView(QAbstractItemView* view);

private:
    model::Script* currentScript() const;
    model::Rule* newRule(const QString& topEntity);
    void editRuleSheetDidEnd(int returnCode, model::Rule* rule);
    void resetStillpassData();
    bool isFileDrop(const QMimeData* data) const;
    void acceptFileDrop(const QMimeData* data);
    void ensureSheet();
    QList<int> selectedRows() const;

    QString key_;
    bool archive_;
    RuleListHost host_;
    // The sheet is a child of the window it opens over, which may go first.
    QPointer<RuleSheet> sheet_;
    model::Rule* editedRule_ = nullptr;
    bool inNewRule_ = false;
};

} // namespace vorn::editor
