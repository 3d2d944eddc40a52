#include "app/panes/PlaceholderPanes.h"

#include "app/base/AppDefaults.h"
#include "app/base/AppShell.h"
#include "app/base/ScriptsController.h"
#include "app/roots/NamedImages.h"
#include "core/model/BatchScript.h"
#include "core/util/LocalizedString.h"
#include "core/util/UserDefaults.h"

#include <QLabel>
#include <QListWidget>

namespace vorn::app {

PlaceholderPane::PlaceholderPane(const QString& name) : label_(new QLabel(name)) {
    label_->setAlignment(Qt::AlignCenter);
    label_->setForegroundRole(QPalette::PlaceholderText);
    label_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    label_->setMinimumSize(80, 40);
}

// The label is made without a parent, so the pane deletes it. If a parent widget deleted it first,
// the QPointer is already null and the delete does nothing.
PlaceholderPane::~PlaceholderPane() {
    delete label_.data();
}

QWidget* PlaceholderPane::placeholderWidget() const {
    return label_;
}

PlaceholderSettingsPane::PlaceholderSettingsPane() : PlaceholderPane(localizedString("Settings")) {}

PlaceholderSchedulePane::PlaceholderSchedulePane()
    : PlaceholderPane(localizedString("Schedule")) {}

PlaceholderSummaryPane::PlaceholderSummaryPane() : PlaceholderPane(localizedString("Summary")) {}

PlaceholderInspectorPane::PlaceholderInspectorPane()
    : PlaceholderPane(localizedString("Inspector")) {}

PlaceholderLogPane::PlaceholderLogPane() : PlaceholderPane(localizedString("Log")) {
    const UserDefaults& defaults = UserDefaults::standard();
    filter_.showSuccess = defaults.boolValue(defaultsKey::kShowSuccess);
    filter_.showWarning = defaults.boolValue(defaultsKey::kShowWarning);
    filter_.showError = defaults.boolValue(defaultsKey::kShowError);
    filter_.actionFlags = quint16(defaults.integerValue(defaultsKey::kFilteredActions));
}

namespace {
// Scripts start below the two fixed rows, so the script at index 3 sits in row 5, and row 5 leads
// back to index 3.
constexpr int kFirstScriptRow = 2;
} // namespace

PlaceholderScriptsPane::PlaceholderScriptsPane(AppShell& shell)
    : shell_(shell), list_(new QListWidget()) {
    list_->setIconSize(QSize(16, 16));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // With the list as context object, the connection ends with the list, even when a parent
    // widget deletes it before the pane goes.
    QObject::connect(list_, &QListWidget::itemSelectionChanged, list_, [this] { rowChosen(); });
    reloadData();
}

PlaceholderScriptsPane::~PlaceholderScriptsPane() {
    delete list_.data();
}

QWidget* PlaceholderScriptsPane::widget() {
    return list_;
}

void PlaceholderScriptsPane::reloadData() {
    // Restoring the current row below emits itemSelectionChanged. Without the flag, rowChosen
    // would take that for a click and switch the shell to the scripts pane.
    reloading_ = true;
    list_->clear();
    list_->addItem(new QListWidgetItem(namedIcon(QStringLiteral("Summary24")),
                                       localizedString("Summary")));
    list_->addItem(new QListWidgetItem(namedIcon(QStringLiteral("Schedule24")),
                                       localizedString("Schedule")));
    const ScriptsController& scripts = shell_.scripts();
    for (const model::Script* script : scripts.arrangedObjects()) {
        const bool batch = dynamic_cast<const model::BatchScript*>(script);
        list_->addItem(new QListWidgetItem(
            namedIcon(batch ? QStringLiteral("BatchScript16") : QStringLiteral("Script16")),
            script->name()));
    }
    if (model::Script* current = scripts.selection())
        list_->setCurrentRow(int(scripts.arrangedObjects().indexOf(current)) + kFirstScriptRow);
    reloading_ = false;
}

int PlaceholderScriptsPane::rowForRunScript(const model::Script& script) const {
    // The const_cast only fits the list's element type: the script is looked up by address and not
    // changed.
    const qsizetype index =
        shell_.scripts().arrangedObjects().indexOf(const_cast<model::Script*>(&script));
    return index < 0 ? -1 : int(index) + kFirstScriptRow;
}

int PlaceholderScriptsPane::numberOfRows() const {
    return list_->count();
}

// Acts like a click: the selection signal runs rowChosen, so the shell's selection and pane
// follow. A row that is already selected emits nothing.
void PlaceholderScriptsPane::selectRow(int row) {
    list_->setCurrentRow(row);
}

void PlaceholderScriptsPane::redisplay() {
    list_->viewport()->update();
}

// A script row is translated to its index and checked against the controller's present list. Any
// other row clears the script selection, and with no current row (-1) the shown pane stays.
void PlaceholderScriptsPane::rowChosen() {
    if (reloading_) return;
    const int row = list_->currentRow();
    ScriptsController& scripts = shell_.scripts();
    if (row >= kFirstScriptRow && row - kFirstScriptRow < scripts.arrangedObjects().size()) {
        scripts.setSelectedObjects({scripts.arrangedObjects().at(row - kFirstScriptRow)});
        shell_.showScriptsPane();
        return;
    }
    scripts.clearSelection();
    if (row == kSummaryRow) shell_.showSummaryPane();
    if (row == kScheduleRow) shell_.showSchedulerPane();
}

} // namespace vorn::app
