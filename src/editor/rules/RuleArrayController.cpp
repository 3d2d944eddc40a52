/*
 * Runs one of a script's rule lists on top of the base table model. Adding, editing and dropping
 * files all lead to editRule, which fills the sheet and returns while it is still open; the result
 * arrives later in editRuleSheetDidEnd, which stores or drops it. Until then a new rule exists in
 * the object context but not in the list, and inNewRule_ carries that fact across. Duplicating,
 * removing, reordering and switching rules on or off work without the sheet. Changes that are kept
 * end in a reset of the monitor data, directly or through the application's change follower.
 */
#include "editor/rules/RuleArrayController.h"

#include "app/base/AppShell.h"
#include "app/daemon/MonitorDataReset.h"
#include "core/codes/ActionTexts.h"
#include "core/model/Rule.h"
#include "core/model/RuleCriterion.h"
#include "core/model/Script.h"
#include "core/model/Settings.h"
#include "core/store/ObjectContext.h"
#include "core/util/Log.h"
#include "editor/base/MovedRows.h"
#include "editor/rules/ProCriteriaController.h"
#include "editor/rules/RuleSheet.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

#include <algorithm>

namespace vorn::editor {

namespace {

const QString kUriList = QStringLiteral("text/uri-list");
// The largest item action code a rule may force: Nothing, Excluded, Delete, Copy, Conflict,
// Error, Directory.
constexpr int kLastRuleAction = 6;
// Used only for archive lists; an item list offers the same code 3 under the text
// descriptionForAction gives it.
constexpr int kStopEvaluatingRules = 3;

// Keeps the order of the drop and skips URLs that aren't local files. Null data, or a drop of web
// links alone, gives an empty list, which isFileDrop takes as no file drop.
QList<QString> droppedPaths(const QMimeData* data) {
    QList<QString> paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    return paths;
}

} // namespace

// The functions hold the shell by reference, so it must outlive the host. They ask it anew at each
// call and so follow a change of script or window.
RuleListHost ruleListHostFor(app::AppShell& shell) {
    return {.currentScript = [&shell] { return shell.currentScript(); },
            .resetStillpassData =
                [&shell] {
                    if (model::Script* script = shell.currentScript())
                        app::forgetMonitorData(*script);
                },
            .window = [&shell] { return shell.window(); }};
}

// archive_ is worked out from key_, not from the parameter, which has been moved from by then;
// key_ must therefore stay declared before archive_. The two columns are listed in the order of
// kEnabledColumn and kNameColumn.
RuleArrayController::RuleArrayController(store::ObjectContext& context, QString key,
                                         RuleListHost host, QObject* parent)
    : DNDArrayController(context,
                         {{QString(), QStringLiteral("enabled"), false},
                          {tr("Name"), QStringLiteral("name"), false}},
                         parent),
      key_(std::move(key)), archive_(key_.contains(QLatin1String("archive"))),
      host_(std::move(host)) {}

RuleArrayController::~RuleArrayController() {
    delete sheet_.data();
}

void RuleArrayController::showScript(model::Script* script) {
    setContent(script ? script->settings() : nullptr, key_);
}

void RuleArrayController::setRulesTableView(QAbstractItemView* view) {
    setTableView(view);
    if (!view) return;
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Stops cells from opening text editors. The check box still works, as a click on it goes
    // straight to setData with the check state role.
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        // Double clicks on the check box column are left out, so quick toggling doesn't open the
        // sheet.
        if (index.isValid() && index.column() != kEnabledColumn) edit();
    });
}

model::Script* RuleArrayController::currentScript() const {
    return host_.currentScript ? host_.currentScript() : nullptr;
}

// Gives nullptr for a row out of range as well as for an object that isn't a rule, so callers need
// only one check.
model::Rule* RuleArrayController::ruleAt(int row) const {
    return row >= 0 && row < arrangedObjects().size()
               ? dynamic_cast<model::Rule*>(arrangedObjects().at(row))
               : nullptr;
}

void RuleArrayController::resetStillpassData() {
    if (host_.resetStillpassData) host_.resetStillpassData();
}

// The selection model gives no promise about order; sorting makes first() the topmost row, which
// remove and edit rely on.
QList<int> RuleArrayController::selectedRows() const {
    QList<int> rows;
    if (!tableView() || !tableView()->selectionModel()) return rows;
    for (const QModelIndex& index : tableView()->selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Creates the rule and its top criterion in the context at once, but doesn't add it to the list.
// Its order is the current length, so in a list of three it gets 3 and sorts after 0, 1 and 2.
model::Rule* RuleArrayController::newRule(const QString& topEntity) {
    auto* rule = context().insertAs<model::Rule>(QStringLiteral("Rule"));
    rule->setToOne(u"decisionTree", context().insert(topEntity));
    rule->setValue(u"order", double(arrangedObjects().size()));
    if (archive_) rule->setValue(u"action", model::kRuleDoNotArchive);
    return rule;
}

void RuleArrayController::add() {
    if (!currentScript() || !contentOwner()) return;
    editRule(newRule(QStringLiteral("ANDRuleCriterion")));
    // The sheet opens without blocking, so editRule has returned and the flag is set before the
    // user can end the sheet.
    inNewRule_ = true;
}

void RuleArrayController::remove() {
    const QList<int> rows = selectedRows();
    if (rows.isEmpty()) return;
    // Only the topmost selected rule goes, even if more are selected.
    removeObjectsAtArrangedObjectIndexes({rows.first()});
}

void RuleArrayController::removeObjectsAtArrangedObjectIndexes(const QList<int>& rows) {
    // A rule goes with its whole criteria tree; the rules after it move up.
    DNDArrayController::removeObjectsAtArrangedObjectIndexes(rows);
    resetStillpassData();
}

void RuleArrayController::duplicate() {
    duplicateRulesAtIndexes(selectedRows());
}

// Appends the copies at the end, in list order whatever the order of the rows given. For rows 2
// and 0 of four rules, the copy of 0 gets order 4 and the copy of 2 gets order 5. Rows that hold
// no rule are skipped and use up no number.
bool RuleArrayController::duplicateRulesAtIndexes(QList<int> rows) {
    if (!currentScript() || !contentOwner() || rows.isEmpty()) return false;
    std::sort(rows.begin(), rows.end());
    // Taken before the loop so that rows and the starting count refer to the list as it was before
    // any copy joined.
    const QList<store::ManagedObject*> sources = arrangedObjects();
    int count = int(sources.size());
    for (int row : rows) {
        const auto* source =
            row < sources.size() ? dynamic_cast<model::Rule*>(sources[row]) : nullptr;
        if (!source) continue;
        auto* copy = context().insertAs<model::Rule>(QStringLiteral("Rule"));
        copy->setValue(u"enabled", source->enabled());
        copy->setValue(u"action", source->action());
        copy->setValue(u"name", tr("%1 Copy").arg(source->name()));
        // The copy needs a tree of its own, because removing a rule deletes its criteria tree with
        // it.
        if (const model::RuleCriterion* tree = source->decisionTree())
            copy->setToOne(u"decisionTree", tree->deepCopy());
        copy->setValue(u"order", double(count++));
        contentOwner()->addToMany(key_, copy);
    }
    context().processPendingChanges();
    rearrangeObjects();
    resetStillpassData();
    return true;
}

void RuleArrayController::edit() {
    const QList<int> rows = selectedRows();
    if (!currentScript() || rows.isEmpty()) return;
    if (model::Rule* rule = ruleAt(rows.first())) editRule(rule);
}

void RuleArrayController::ensureSheet() {
    // One sheet is reused for all edits. If its window was destroyed, the sheet went too and the
    // pointer is null, so a new one is built here.
    if (sheet_) return;
    sheet_ = new RuleSheet(host_.window ? host_.window() : nullptr);
    QList<std::pair<QString, int>> actions;
    if (archive_) {
        actions = {{tr("Stop evaluating rules"), kStopEvaluatingRules},
                   {tr("Don't archive"), model::kRuleDoNotArchive}};
    } else {
        // Each code is stored as the item's data, which is how editRule finds the entry and
        // editRuleSheetDidEnd reads it back.
        for (int code = 0; code <= kLastRuleAction; ++code)
            actions.append({descriptionForAction(std::uint32_t(code)), code});
    }
    sheet_->setActions(actions);
    connect(sheet_, &QDialog::finished, this,
            [this](int result) { editRuleSheetDidEnd(result, editedRule_); });
}

void RuleArrayController::editRule(model::Rule* rule) {
    if (!rule) return;
    ensureSheet();
    editedRule_ = rule;
    sheet_->ruleNameTextField()->setText(rule->name());
    const model::RuleCriterion* tree = rule->decisionTree();
    // Index 1 stands for matching all, 0 for the rest, including a rule without a tree;
    // editRuleSheetDidEnd reads it the same way.
    sheet_->eitherBothPopup()->setCurrentIndex(tree && tree->matchAll() ? 1 : 0);
    // Looked up by code since positions differ from codes: in an archive list, code 3 sits at
    // index 0.
    const int action = sheet_->actionPopup()->findData(int(rule->action()));
    if (action >= 0) sheet_->actionPopup()->setCurrentIndex(action);
    sheet_->criteriaController().initWithRule(rule);
    sheet_->open();
}

void RuleArrayController::closeEditRuleSheet(bool ok) {
    // A sheet already closed is left alone, so one edit can't end twice.
    if (!sheet_ || !sheet_->isVisible()) return;
    if (ok)
        sheet_->accept();
    else
        sheet_->reject();
}

// Handles both ways the sheet can end. An accepted new rule joins the list, an accepted existing
// one is updated in place. After Cancel or refused criteria, a new rule is deleted and an existing
// one keeps its old name, action and tree.
void RuleArrayController::editRuleSheetDidEnd(int returnCode, model::Rule* rule) {
    // Both members are cleared before anything else, so no later edit inherits them, even if this
    // returns early.
    const bool wasNew = std::exchange(inNewRule_, false);
    editedRule_ = nullptr;
    if (!rule) return;
    ProCriteriaController& criteria = sheet_->criteriaController();
    bool stored = false;
    if (returnCode != QDialog::Rejected) {
        // Criteria are stored first because they alone can be refused; name and action are written
        // only once that has succeeded.
        const Status saved = criteria.saveCriteriaToRule(
            context(), true, sheet_->eitherBothPopup()->currentIndex() == 1);
        if (saved.ok()) {
            stored = true;
            rule->setValue(u"name", sheet_->ruleNameTextField()->text());
            rule->setValue(u"action", sheet_->actionPopup()->currentData().toInt());
            if (wasNew && contentOwner()) contentOwner()->addToMany(key_, rule);
        } else {
            logMessage(saved.error().toString());
        }
    }
    // Must follow the save, which builds the stored tree from the rows deleted here.
    criteria.resetCriteria();
    // A new rule that didn't join the list leaves nothing behind.
    if (wasNew && !stored) context().deleteObject(rule);
    context().processPendingChanges();
    rearrangeObjects();
    if (stored) resetStillpassData();
}

QVariant RuleArrayController::data(const QModelIndex& index, int role) const {
    if (index.isValid() && index.column() == kEnabledColumn) {
        // Answers the check state only, so the column shows a bare box with no text from the base
        // class beside it.
        if (role != Qt::CheckStateRole) return {};
        const model::Rule* rule = ruleAt(index.row());
        return rule && rule->enabled() ? Qt::Checked : Qt::Unchecked;
    }
    return DNDArrayController::data(index, role);
}

bool RuleArrayController::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != kEnabledColumn || role != Qt::CheckStateRole)
        return DNDArrayController::setData(index, value, role);
    model::Rule* rule = ruleAt(index.row());
    if (!rule) return false;
    // A rule switched on or off changes what the next run of its scripts may skip. The
    // application's change follower resets their monitor data for a saved rule; a rule not yet
    // saved changes unseen by it, so the list resets the data itself.
    const bool unsaved = rule->isInserted();
    // Anything other than fully checked, a partial state included, switches the rule off.
    rule->setValue(u"enabled", value.toInt() == Qt::Checked);
    context().processPendingChanges();
    if (unsaved) resetStillpassData();
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags RuleArrayController::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = DNDArrayController::flags(index);
    // Without this flag the view would draw the box but not let a click change it.
    if (index.isValid() && index.column() == kEnabledColumn) flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QStringList RuleArrayController::mimeTypes() const {
    return {kMovedRowsType, kUriList};
}

Qt::DropActions RuleArrayController::supportedDragActions() const {
    return Qt::MoveAction | Qt::CopyAction;
}

// Link is accepted for drops though never offered for drags, so a file drag that proposes a link
// can land here too.
Qt::DropActions RuleArrayController::supportedDropActions() const {
    return Qt::MoveAction | Qt::CopyAction | Qt::LinkAction;
}

bool RuleArrayController::isFileDrop(const QMimeData* data) const {
    // Data carrying moved rows is never a file drop, even if it holds URLs as well.
    return data && !data->hasFormat(kMovedRowsType) && !droppedPaths(data).isEmpty();
}

bool RuleArrayController::canDropMimeData(const QMimeData* data, Qt::DropAction action, int row,
                                          int column, const QModelIndex& parent) const {
    // Files are welcome at any position and with any action, since the drop opens the sheet
    // instead of inserting at a row.
    if (isFileDrop(data)) return true;
    // Rows are taken only from this controller's own table; row numbers from another list would
    // point at other rules here.
    if (!data || !data->hasFormat(kMovedRowsType) || movedRowsSource(data) != tableView())
        return false;
    if (action == Qt::CopyAction) return movedRowsOf(data).has_value();
    return DNDArrayController::canDropMimeData(data, action, row, column, parent);
}

bool RuleArrayController::dropMimeData(const QMimeData* data, Qt::DropAction action, int row,
                                       int column, const QModelIndex& parent) {
    if (!canDropMimeData(data, action, row, column, parent)) return false;
    if (isFileDrop(data)) {
        acceptFileDrop(data);
        return true;
    }
    if (action == Qt::CopyAction) {
        const QList<int> rows = movedRowsOf(data).value_or(QList<int>());
        if (!duplicateRulesAtIndexes(rows)) return false;
        // duplicateRulesAtIndexes appends, so the newest copy is the last row: copying one of four
        // rules puts it at row 4. From there it is moved to the drop position and selected.
        const int last = int(arrangedObjects().size()) - 1;
        moveRows({last}, dropRowAbove(row, parent, last));
        selectRows(dropRowAbove(row, parent, last), 1);
        return true;
    }
    // Reordering counts as a change of matching as well, since a rule can stop the evaluation of
    // those after it.
    resetStillpassData();
    return DNDArrayController::dropMimeData(data, action, row, column, parent);
}

// Builds one criterion for each path, numbered in drop order, under an ORRuleCriterion, where add
// starts from an ANDRuleCriterion. Without a current script nothing is created.
void RuleArrayController::acceptFileDrop(const QMimeData* data) {
    if (!currentScript() || !contentOwner()) return;
    model::Rule* rule = newRule(QStringLiteral("ORRuleCriterion"));
    const QList<QString> paths = droppedPaths(data);
    for (int i = 0; i < paths.size(); ++i) {
        store::ManagedObject* criterion = context().insert(QStringLiteral("PathRuleCriterion"));
        criterion->setValue(u"text", paths[i]);
        criterion->setValue(u"rel", 4);
        criterion->setValue(u"order", double(i));
        rule->decisionTree()->addToMany(u"criteria", criterion);
    }
    // The tree must be complete by now, because the sheet loads its rows from it. As with add, the
    // flag follows the call, and cancelling the sheet deletes the rule.
    editRule(rule);
    inNewRule_ = true;
}

} // namespace vorn::editor
