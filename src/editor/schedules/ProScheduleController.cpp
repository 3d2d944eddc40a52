/*
 * Shows the scripts in an upper table and, for the selected one, its schedule rules and
 * run-on-mount table below. A change of selection runs through tableViewSelectionDidChange, which
 * loads the rules and sets the buttons. Adding inserts a rule into the context at once and then
 * edits it like an existing one: editRule fills the sheet of its kind and opens it without
 * waiting, and sheetDidEnd later writes the values or, for a cancelled new rule, removes it.
 * editedRule_ and inNewRule_ carry the state between those two steps.
 */
#include "editor/schedules/ProScheduleController.h"

#include "app/base/AppShell.h"
#include "app/base/ScriptsController.h"
#include "core/model/ProWeeklySchedule.h"
#include "core/model/ScheduleRule.h"
#include "core/model/Script.h"
#include "core/model/Settings.h"
#include "core/store/ChangeSet.h"
#include "core/store/ObjectContext.h"
#include "core/store/OrderedMembers.h"
#include "core/util/LocalizedString.h"
#include "editor/base/DeletingTableView.h"
#include "editor/base/DescribedRowsController.h"
#include "editor/schedules/DateRuleSheet.h"
#include "editor/schedules/DelayRuleSheet.h"
#include "editor/schedules/MonthlyRuleSheet.h"
#include "editor/schedules/RunOnMountController.h"
#include "editor/schedules/ScheduleModification.h"
#include "editor/schedules/SchedulerTableModel.h"
#include "editor/schedules/WeeklyRuleSheet.h"
#include "widgets/DeleteKeys.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace vorn::editor {

namespace {

const QString kScheduleRules = QStringLiteral("scheduleRules");

// A script that never ran shows the earliest run its rules give from now; one that ran, the
// next run the scheduler counts.
std::optional<QDateTime> proNextRun(const SchedulerTableModel::Row& row,
                                    const std::optional<QDateTime>& lastRun) {
    const model::Script* script = row.script;
    if (!script) return std::nullopt;
    if (lastRun) return script->nextScheduledRunAfter(lastRun);
    const model::Settings* settings = script->settings();
    if (!settings) return std::nullopt;
    // One reading of the clock serves the whole loop, so the rules are compared from the same
    // start.
    const QDateTime now = QDateTime::currentDateTime();
    std::optional<QDateTime> earliest;
    for (const model::ScheduleRule* rule :
         settings->toManyAs<model::ScheduleRule>(kScheduleRules)) {
        const std::optional<QDateTime> next = rule->nextRunFromDate(now, *script);
        // Rules that give no run are skipped: results of 18:00, none and 09:00 on one day leave
        // 09:00. With no result at all the function returns nullopt.
        if (next && (!earliest || *next < *earliest)) earliest = next;
    }
    return earliest;
}

QString describeRule(const store::ManagedObject& rule) {
    const auto* scheduleRule = dynamic_cast<const model::ScheduleRule*>(&rule);
    return scheduleRule ? scheduleRule->stringValue() : QString();
}

} // namespace

// The shell must have an object context here, since it is dereferenced for rulesController_ and
// connected to below. The sheets are created once and reused for the rules of their kind.
ProScheduleController::ProScheduleController(app::AppShell& shell, QWidget* parent)
    : QWidget(parent), shell_(shell), scriptsModel_(new SchedulerTableModel(&proNextRun, this)),
      rulesController_(new DescribedRowsController(
          *shell.managedObjectContext(), localizedString("Schedule"), &describeRule, this)),
      autorun_(new RunOnMountController(this)), scriptsTable_(new QTableView(this)),
      rulesTable_(new DeletingTableView(this)), addButton_(new QToolButton(this)),
      editButton_(new QPushButton(localizedString("Edit…"), this)),
      deleteButton_(new QPushButton(localizedString("Delete"), this)),
      autorunTable_(new QTableView(this)), weeklySheet_(new WeeklyRuleSheet(this)),
      monthlySheet_(new MonthlyRuleSheet(this)), dateSheet_(new DateRuleSheet(this)),
      delaySheet_(new DelayRuleSheet(this)) {
    showSchedulerTable(*scriptsTable_, *scriptsModel_);
    scriptsTable_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The selected script stays selected through a sort.
    connect(scriptsModel_, &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { scriptBeforeReset_ = selectedScript(); });
    // The remembered pointer is only compared with the new rows, never followed, so a script that
    // left the list just clears the selection.
    connect(scriptsModel_, &QAbstractItemModel::modelReset, this,
            [this] { selectScript(scriptBeforeReset_); });
    connect(scriptsTable_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ProScheduleController::tableViewSelectionDidChange);

    // setModel gives the table a new selection model, so it has to come before the connection to
    // selectionModel() below.
    rulesTable_->setModel(rulesController_);
    rulesTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
    rulesTable_->setSelectionMode(QAbstractItemView::SingleSelection);
    rulesTable_->verticalHeader()->hide();
    rulesTable_->setShowGrid(false);
    rulesTable_->horizontalHeader()->setStretchLastSection(true);
    rulesTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rulesTable_->setKeyNotification(this);
    connect(rulesTable_, &QAbstractItemView::doubleClicked, this,
            &ProScheduleController::editScheduleRule);
    connect(rulesTable_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const bool rule = selectedRule() != nullptr;
        editButton_->setEnabled(rule);
        deleteButton_->setEnabled(rule);
    });

    showRunOnMountTable(*autorunTable_, *autorun_);
    connect(autorun_, &RunOnMountController::autorunChanged, scriptsModel_,
            &SchedulerTableModel::refresh);

    addButton_->setText(localizedString("Add"));
    addButton_->setIcon(QIcon::fromTheme(QStringLiteral("list-add")));
    addButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    addButton_->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(addButton_);
    menu->addAction(localizedString("Weekly"), this, &ProScheduleController::addWeeklyScheduleRule);
    menu->addAction(localizedString("Monthly"), this,
                    &ProScheduleController::addMonthlyScheduleRule);
    menu->addAction(localizedString("One Time"), this, &ProScheduleController::addDateScheduleRule);
    menu->addAction(localizedString("Delay After Last Run"), this,
                    &ProScheduleController::addDelayScheduleRule);
    addButton_->setMenu(menu);
    connect(editButton_, &QPushButton::clicked, this, &ProScheduleController::editScheduleRule);
    connect(deleteButton_, &QPushButton::clicked, this, &ProScheduleController::deleteScheduleRule);
    // The four sheets share one slot; it learns from editedRule_, not from the sender, which rule
    // was being edited.
    for (QDialog* sheet :
         std::initializer_list<QDialog*>{weeklySheet_, monthlySheet_, dateSheet_, delaySheet_})
        connect(sheet, &QDialog::finished, this, &ProScheduleController::sheetDidEnd);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(addButton_);
    buttons->addWidget(editButton_);
    buttons->addWidget(deleteButton_);
    buttons->addStretch();
    auto* rulesColumn = new QVBoxLayout;
    rulesColumn->addWidget(rulesTable_, 1);
    rulesColumn->addLayout(buttons);
    auto* lower = new QHBoxLayout;
    lower->addLayout(rulesColumn, 3);
    lower->addWidget(autorunTable_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scriptsTable_, 1);
    layout->addLayout(lower, 1);

    connect(&shell_.scripts(), &app::ScriptsController::contentChanged, this,
            &ProScheduleController::reloadData);
    connect(shell_.managedObjectContext(), &store::ObjectContext::objectsDidChange, this,
            &ProScheduleController::contextChanged);
    reloadData();
}

ProScheduleController::~ProScheduleController() = default;

void ProScheduleController::reloadData() {
    QList<SchedulerTableModel::Row> rows;
    // Deleted scripts that the arranged list still holds get no row.
    for (model::Script* script : shell_.scripts().arrangedObjects())
        if (!script->isDeleted()) rows.append({script, nullptr});
    scriptsModel_->setRows(rows);
    // A model reset clears the selection without a selectionChanged signal, so the rules and
    // buttons are brought in line by hand.
    tableViewSelectionDidChange();
}

void ProScheduleController::selectScript(model::Script* script) {
    const QList<model::Script*> scripts = sortedScripts();
    // The index is a position in the sorted rows, which serves as the table's row number; a null
    // or unlisted script gives -1 and clears the selection.
    const int row = script ? int(scripts.indexOf(script)) : -1;
    if (row < 0) {
        scriptsTable_->clearSelection();
        return;
    }
    scriptsTable_->selectRow(row);
}

void ProScheduleController::contextChanged(const store::ChangeSet& changes) {
    // A Script inserted or deleted changes which rows exist; one is enough to rebuild the list, so
    // the search stops there. For other changes, edited rules included, the present rows are only
    // refreshed.
    for (const auto* objects : {&changes.inserted, &changes.deleted})
        for (const store::ManagedObject* object : *objects)
            if (object->isKindOf(u"Script")) {
                reloadData();
                return;
            }
    scriptsModel_->refresh();
}

QList<model::Script*> ProScheduleController::sortedScripts() const {
    QList<model::Script*> scripts;
    for (const SchedulerTableModel::Row& row : scriptsModel_->sortedRows())
        scripts.append(row.script);
    return scripts;
}

model::Script* ProScheduleController::selectedScript() const {
    const QModelIndexList rows = scriptsTable_->selectionModel()->selectedRows();
    if (rows.isEmpty()) return nullptr;
    return sortedScripts().value(rows.first().row());
}

QList<store::ManagedObject*> ProScheduleController::rules() const {
    return rulesController_->arrangedObjects();
}

// Needs the table and rulesController_ to be in step, because the row number is looked up in
// arrangedObjects().
store::ManagedObject* ProScheduleController::selectedRule() const {
    if (!selectedScript()) return nullptr;
    const QList<int> rows = rulesTable_->selectedRows();
    return rows.isEmpty() ? nullptr : rules().value(rows.first());
}

// The new content is set before selectedRule() is asked, or the buttons would follow the rules of
// the script shown before. With no script both the rules and the run-on-mount controller are given
// null.
void ProScheduleController::tableViewSelectionDidChange() {
    model::Script* script = selectedScript();
    rulesController_->setContent(script ? script->settings() : nullptr, kScheduleRules);
    autorun_->setScript(script);
    const bool rule = selectedRule() != nullptr;
    addButton_->setEnabled(script != nullptr);
    editButton_->setEnabled(rule);
    deleteButton_->setEnabled(rule);
}

void ProScheduleController::addRule(const QString& entity) {
    model::Script* script = selectedScript();
    model::Settings* settings = script ? script->settings() : nullptr;
    if (!settings) return;
    // Set for sheetDidEnd: cancelling must take back the rule inserted below.
    inNewRule_ = true;
    store::ObjectContext& context = *shell_.managedObjectContext();
    store::ManagedObject* rule = context.insert(entity);
    const QDateTime now = QDateTime::currentDateTime();
    if (entity == u"MonthlySchedule") {
        rule->setValue(u"startingMonth", now.date().month());
        rule->setValue(u"startingYear", now.date().year());
    } else if (entity == u"DateSchedule") {
        // Seconds are dropped as in DateRuleSheet::writeRule, so the sheet starts from a whole
        // minute.
        rule->setValue(u"date",
                       QDateTime(now.date(), QTime(now.time().hour(), now.time().minute())));
    }
    settings->addToMany(kScheduleRules, rule);
    // Counted after the rule was added, so orders start at 1: with two rules present the new one
    // gets 3.
    rule->setValue(u"order", settings->toManyCount(kScheduleRules));
    context.processPendingChanges();
    editRule(rule);
}

void ProScheduleController::editScheduleRule() {
    store::ManagedObject* rule = selectedRule();
    if (!rule) return;
    // Marks the rule as an existing one, so that a cancelled sheet leaves it in place.
    inNewRule_ = false;
    editRule(rule);
}

// The weekly kind is found by its C++ class because its sheet is handed a ProWeeklySchedule; the
// others go by entity name, since their sheets take the plain object. sheetDidEnd picks by the
// same tests, so a new kind has to be added in both.
void ProScheduleController::editRule(store::ManagedObject* rule) {
    QDialog* sheet = nullptr;
    if (auto* weekly = dynamic_cast<model::ProWeeklySchedule*>(rule)) {
        weeklySheet_->showRule(*weekly);
        sheet = weeklySheet_;
    } else if (rule->isKindOf(u"MonthlySchedule")) {
        monthlySheet_->showRule(*rule);
        sheet = monthlySheet_;
    } else if (rule->isKindOf(u"DateSchedule")) {
        dateSheet_->showRule(*rule);
        sheet = dateSheet_;
    } else if (rule->isKindOf(u"DelaySchedule")) {
        delaySheet_->showRule(*rule);
        sheet = delaySheet_;
    }
    if (!sheet) return;
    // Both are set before open(), which returns at once; the result arrives in sheetDidEnd through
    // the finished signal.
    editedRule_ = rule;
    openSheet_ = sheet;
    sheet->open();
}

// The QPointer turns null if the dialog is destroyed, and a sheet that is already hidden does not
// count as open.
QDialog* ProScheduleController::openSheet() const {
    return openSheet_ && openSheet_->isVisible() ? openSheet_.data() : nullptr;
}

void ProScheduleController::sheetDidEnd(int returnCode) {
    // The state is taken over and cleared first, so handlers that run during the changes below
    // find no sheet open, and a finished signal without a rule ends at the null test.
    store::ManagedObject* rule = editedRule_;
    editedRule_ = nullptr;
    openSheet_ = nullptr;
    if (!rule) return;
    store::ObjectContext& context = *shell_.managedObjectContext();
    auto* settings = rule->toOneAs<model::Settings>(u"parentSettings");
    if (returnCode == QDialog::Accepted) {
        if (auto* weekly = dynamic_cast<model::ProWeeklySchedule*>(rule))
            weeklySheet_->writeRule(*weekly, context);
        else if (rule->isKindOf(u"MonthlySchedule"))
            monthlySheet_->writeRule(*rule);
        else if (rule->isKindOf(u"DateSchedule"))
            dateSheet_->writeRule(*rule);
        else if (rule->isKindOf(u"DelaySchedule"))
            delaySheet_->writeRule(*rule);
        // Only an accepted sheet counts as a schedule change; cancelling the edit of an existing
        // rule enters neither branch.
        noteScheduleModified(settings);
    } else if (inNewRule_) {
        if (settings) settings->removeFromMany(kScheduleRules, rule);
        context.deleteObject(rule);
    }
    inNewRule_ = false;
    context.processPendingChanges();
    // The list is rearranged before the selection is read, since selectedRule() looks rows up in
    // it. The script rows come last, as their next run depends on the rules.
    rulesController_->rearrangeObjects();
    tableViewSelectionDidChange();
    scriptsModel_->refresh();
}

void ProScheduleController::deleteScheduleRule() {
    store::ManagedObject* rule = selectedRule();
    model::Settings* settings = selectedScript() ? selectedScript()->settings() : nullptr;
    if (!rule || !settings) return;
    store::ordered::deleteMember(settings, kScheduleRules, rule);
    noteScheduleModified(settings);
    shell_.managedObjectContext()->processPendingChanges();
    rulesController_->rearrangeObjects();
    tableViewSelectionDidChange();
    scriptsModel_->refresh();
}

// A delete key does what the Delete button does, and is accepted even when no rule is selected.
// Other keys and other tables are left alone.
void ProScheduleController::keyDownInTableView(QTableView& table, QKeyEvent& event) {
    if (&table == rulesTable_ && widgets::isDeleteKey(event)) {
        deleteScheduleRule();
        event.accept();
    }
}

} // namespace vorn::editor
