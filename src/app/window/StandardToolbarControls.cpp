// The toolbar's three controls, each wired to the log as its item is made.
#include "app/window/StandardToolbar.h"

#include "app/panes/LogPane.h"
#include "app/roots/NamedImages.h"
#include "app/window/ToolbarItemTable.h"
#include "app/window/ValidatedViewToolbarItem.h"
#include "core/codes/ActionTexts.h"
#include "core/util/LocalizedString.h"
#include "widgets/SegmentedControl.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace vorn::app {

namespace {

// A position in this array is the segment's number: 0 success, 1 warning, 2 error.
// showSeverities() and the click handler use the same numbers, so reordering means changing all of
// them. The array's length sets how many segments are made, and the tips below are read by the
// same index, so both need equal lengths.
constexpr const char* kSeverityImages[] = {"Success16", "Warning16", "Error16"};
constexpr const char* kSeverityTips[] = {"Successes", "Warnings", "Errors"};
// The position is the action's code, used for its image, its description, its mask bit and its
// place in the menu. Adding an image adds a menu entry.
constexpr const char* kActionImages[] = {"Act_Nothing16", "Act_Excluded16", "Act_Delete16",
                                         "Act_Copy16",    "Act_Conflict16", "Error16"};
// The action pull-down's menu: its title, three choices, a separator, then the actions.
constexpr int kFirstActionEntry = 5;
// The lowest bit of the action mask, that of the action Nothing (code 0).
constexpr int kFirstActionBit = 3;
// The dynamic property in which each entry carries its own index, so that the click handler can
// tell the log which one was chosen.
const char* const kEntryProperty = "entry";
// The title is looked up by this object name, because the menu's own action list doesn't contain
// it.
const QString kTitleEntryName = QStringLiteral("actionFilterTitle");

void showSeverities(widgets::SegmentedControl& control, const LogFilterState& filter) {
    control.setSelected(0, filter.showSuccess);
    control.setSelected(1, filter.showWarning);
    control.setSelected(2, filter.showError);
}

// Entry 5 + a is checked while bit 3 + a of the mask shows the action of code a.
void showActions(const QList<QAction*>& entries, quint16 actionFlags) {
    // For code 2, entry 7 is checked when bit 5 (value 32) is set in the mask. The size test lets
    // an empty list, which is what actionEntries() gives without an action item, pass through with
    // nothing done.
    for (int code = 0; code < int(std::size(kActionImages)); ++code)
        if (kFirstActionEntry + code < entries.size())
            entries[kFirstActionEntry + code]->setChecked(actionFlags &
                                                          (1u << (kFirstActionBit + code)));
}

// Rebuilds the list that makeActionItem() numbered, in the same order. The title is a child of the
// menu but was never added to it, so actions() leaves it out; putting it first keeps every later
// index equal to the entry's stored property.
QList<QAction*> menuEntries(const QToolButton& button) {
    QList<QAction*> entries{
        button.menu()->findChild<QAction*>(kTitleEntryName, Qt::FindDirectChildrenOnly)};
    return entries << button.menu()->actions();
}

} // namespace

// The field gets the log as its listener here, but searchField() finds it only once the item is
// held in activeSearchItem_, which this method leaves alone.
ValidatedViewToolbarItem* StandardToolbar::makeSearchItem() {
    auto* field = new QLineEdit();
    field->setObjectName(QStringLiteral("searchField"));
    field->setPlaceholderText(localizedString("Search"));
    field->setClearButtonEnabled(true);
    field->addAction(namedIcon(QStringLiteral("Preview16")), QLineEdit::LeadingPosition);
    field->setFixedWidth(kSearchWidth);
    // textChanged comes for typing, for the clear button and for text set by code, so the log
    // hears of each change whatever its source.
    connect(field, &QLineEdit::textChanged, this,
            [this](const QString& text) { log_.searchStringChanged(text); });
    // The item takes the field, and the toolbar is the item's parent.
    return new ValidatedViewToolbarItem(toolbarItem::kSearch, LogPane::FilterItem::Search, field,
                                        toolbar_);
}

// Builds one segment per image and starts it from the log's current filter, so a control made
// later shows the filter already in force.
ValidatedViewToolbarItem* StandardToolbar::makeFilterItem() {
    auto* control = new widgets::SegmentedControl(int(std::size(kSeverityImages)));
    control->setObjectName(QStringLiteral("filterField"));
    for (int segment = 0; segment < control->segmentCount(); ++segment) {
        control->segment(segment)->setIcon(
            namedIcon(QString::fromLatin1(kSeverityImages[segment])));
        control->segment(segment)->setToolTip(localizedString(kSeverityTips[segment]));
    }
    showSeverities(*control, log_.filterState());
    control->setFixedWidth(kFilterWidth);
    // A click passes on the states of all three segments together, read back from the control,
    // rather than which one was clicked. The control is the sender, so the captured pointer can't
    // outlive the connection.
    connect(control, &widgets::SegmentedControl::segmentClicked, this, [this, control] {
        log_.filteringChanged(control->isSelected(0), control->isSelected(1),
                              control->isSelected(2));
        // Show Success says what the first segment does.
        validateVisibleItems();
    });
    return new ValidatedViewToolbarItem(toolbarItem::kFilter, LogPane::FilterItem::Filter, control,
                                        toolbar_);
}

// Makes the button, its menu and the numbered entries. The order in which entries are appended is
// what counts: it must give the title 0, the choices 1 to 3, the separator 4 and the actions from
// 5 on, as kFirstActionEntry expects.
ValidatedViewToolbarItem* StandardToolbar::makeActionItem() {
    auto* button = new QToolButton();
    button->setObjectName(QStringLiteral("actionField"));
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setFixedWidth(kActionWidth);
    // setMenu() doesn't take ownership, so the button is made the menu's parent and deletes it
    // along with itself.
    auto* menu = new QMenu(button);
    // The pull-down's face shows its title entry; the menu holds the rest.
    auto* title = new QAction(localizedString("Action Filter"), menu);
    title->setObjectName(kTitleEntryName);
    button->setText(title->text());
    QList<QAction*> entries{title};
    for (const char* choice : {"All Actions", "Important Actions", "No Actions"})
        entries << menu->addAction(localizedString(choice));
    entries << menu->addSeparator();
    for (int code = 0; code < int(std::size(kActionImages)); ++code) {
        QAction* entry = menu->addAction(namedIcon(QString::fromLatin1(kActionImages[code])),
                                         descriptionForAction(std::uint32_t(code)));
        entry->setCheckable(true);
        entries << entry;
    }
    // The separator is numbered too, which keeps the indexes without a gap: "No Actions" gets 3
    // and the action of code 2 gets 7.
    for (int index = 0; index < entries.size(); ++index)
        entries[index]->setProperty(kEntryProperty, index);
    button->setMenu(menu);
    // One connection on the menu serves all its entries; the stored index tells them apart.
    connect(menu, &QMenu::triggered, this, [this](QAction* entry) {
        log_.actionChanged(entry->property(kEntryProperty).toInt());
        // The check marks and Show Do-Nothing's label follow the log's new mask.
        validateVisibleItems();
    });
    // The local list is passed because actionEntries() goes through activeActionItem_, which
    // doesn't yet refer to this new item.
    showActions(entries, log_.filterState().actionFlags);
    return new ValidatedViewToolbarItem(toolbarItem::kAction, LogPane::FilterItem::Action, button,
                                        toolbar_);
}

// The item is held by a QPointer, which turns null when the item is deleted, so this gives nullptr
// then instead of a dangling field.
QLineEdit* StandardToolbar::searchField() const {
    return activeSearchItem_ ? qobject_cast<QLineEdit*>(activeSearchItem_->control()) : nullptr;
}

widgets::SegmentedControl* StandardToolbar::filterControl() const {
    return activeFilterItem_
               ? qobject_cast<widgets::SegmentedControl*>(activeFilterItem_->control())
               : nullptr;
}

QToolButton* StandardToolbar::actionButton() const {
    return activeActionItem_ ? qobject_cast<QToolButton*>(activeActionItem_->control()) : nullptr;
}

QList<QAction*> StandardToolbar::actionEntries() const {
    QToolButton* button = actionButton();
    return button ? menuEntries(*button) : QList<QAction*>();
}

// Copies the log's state into the controls, never the other way. Either control may be absent: the
// severity part is then skipped, and the action part gets an empty list and changes nothing.
void StandardToolbar::showFilterState() {
    const LogFilterState filter = log_.filterState();
    if (widgets::SegmentedControl* control = filterControl()) showSeverities(*control, filter);
    showActions(actionEntries(), filter.actionFlags);
}

} // namespace vorn::app
