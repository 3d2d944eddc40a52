/*
 * Runs a toolbar whose items the user can show and hide, and keeps the arrangement in the user
 * defaults. entries_ mirrors the toolbar's actions in order, and insertItem and removeItem change
 * both together. setItemShown, reached from the context menu, places or removes an item, stores
 * the new arrangement and validates. A click goes through itemTriggered to the shell or to the log
 * pane, after which validateVisibleItems brings titles, pictures and enabled states up to date.
 */
#include "app/window/StandardToolbar.h"

#include "app/base/AppShell.h"
#include "app/panes/LogPane.h"
#include "app/roots/NamedImages.h"
#include "app/window/ToolbarItemTable.h"
#include "app/window/ValidatedViewToolbarItem.h"
#include "core/util/LocalizedString.h"
#include "core/util/UserDefaults.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QToolBar>

namespace vorn::app {

namespace {

constexpr int kSpaceWidth = 16;

// The arrangement the user left, without what this toolbar doesn't know; the default set when
// none was kept.
QStringList storedArrangement() {
    const UserDefaults& defaults = UserDefaults::standard();
    // Asks whether a value was kept, not whether it holds anything: a user who removed every item
    // gets an empty toolbar back, not the default set.
    if (!defaults.hasExplicitValue(StandardToolbar::kToolbarIdentifier))
        return defaultToolbarItemIdentifiers();
    QStringList arrangement;
    for (const QString& identifier :
         defaults.value(StandardToolbar::kToolbarIdentifier).toStringList()) {
        const bool known = isToolbarSpacer(identifier) || toolbarItemDefinition(identifier);
        // An item stands once; spacers as often as they were put.
        if (known && (isToolbarSpacer(identifier) || !arrangement.contains(identifier)))
            arrangement << identifier;
    }
    return arrangement;
}

} // namespace

StandardToolbar::StandardToolbar(QMainWindow& window, AppShell& shell, LogPane& log)
    : QObject(&window), shell_(shell), log_(log),
      toolbar_(new QToolBar(localizedString("Toolbar"), &window)) {
    toolbar_->setObjectName(kToolbarIdentifier);
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setIconSize(QSize(32, 32));
    // Every item is named under its picture, whatever the platform theme would choose: some
    // show pictures alone, some put the names beside them and run out of room.
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // With this policy a right click emits the signal connected below, in place of the main
    // window's own menu for toggling toolbars and docks.
    toolbar_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(toolbar_, &QToolBar::customContextMenuRequested, this,
            &StandardToolbar::showContextMenu);
    window.addToolBar(Qt::TopToolBarArea, toolbar_);
    // Appends at the current size and not at a running count, since insertItem adds nothing for an
    // identifier it can't make.
    for (const QString& identifier : storedArrangement())
        insertItem(int(entries_.size()), identifier);
}

StandardToolbar::~StandardToolbar() = default;

QStringList StandardToolbar::itemIdentifiers() const {
    QStringList identifiers;
    for (const Entry& entry : entries_)
        identifiers << entry.identifier;
    return identifiers;
}

// Gives the first match or -1. Spacers may stand several times, so for them the answer says
// nothing of the later ones.
int StandardToolbar::indexOf(const QString& identifier) const {
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].identifier == identifier) return int(i);
    return -1;
}

QAction* StandardToolbar::item(const QString& identifier) const {
    const int index = indexOf(identifier);
    return index < 0 ? nullptr : entries_[size_t(index)].action;
}

QAction* StandardToolbar::makeSpacer(const QString& identifier) {
    if (identifier == toolbarItem::kSeparator) {
        auto* separator = new QAction(toolbar_);
        separator->setSeparator(true);
        return separator;
    }
    auto* space = new QWidget();
    // An expanding space takes the free width and pushes what follows to the far end; the other
    // kind has a fixed width.
    if (identifier == toolbarItem::kFlexibleSpace)
        space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    else
        space->setFixedWidth(kSpaceWidth);
    auto* action = new QWidgetAction(toolbar_);
    // The action takes ownership of the widget, so deleting the action deletes both.
    action->setDefaultWidget(space);
    return action;
}

// Returns null for an identifier that is neither a spacer nor defined, which insertItem takes as
// nothing to add.
QAction* StandardToolbar::makeItem(const QString& identifier) {
    if (isToolbarSpacer(identifier)) return makeSpacer(identifier);
    const ToolbarItemDefinition* definition = toolbarItemDefinition(identifier);
    if (!definition) return nullptr;
    QAction* item = nullptr;
    if (identifier == toolbarItem::kSearch)
        item = makeSearchItem();
    else if (identifier == toolbarItem::kFilter)
        item = makeFilterItem();
    else if (identifier == toolbarItem::kAction)
        item = makeActionItem();
    else {
        item = new QAction(namedIcon(QString::fromLatin1(definition->image)),
                           localizedString(definition->label), toolbar_);
        // The identifier is captured, not the position, because positions shift as items come and
        // go.
        connect(item, &QAction::triggered, this, [this, identifier] { itemTriggered(identifier); });
    }
    item->setObjectName(identifier);
    item->setText(localizedString(definition->label));
    item->setToolTip(localizedString(definition->toolTip));
    // The icon text is what stands under the picture, so it is set along with the text.
    item->setIconText(localizedString(definition->label));
    return item;
}

// The position must lie between 0 and the number of entries, the latter meaning the end.
void StandardToolbar::insertItem(int position, const QString& identifier) {
    QAction* item = makeItem(identifier);
    if (!item) return;
    Entry entry{identifier, item, {}};
    // Only items with a command get a state to validate; spacers and the log's items keep an empty
    // one.
    if (const ToolbarItemDefinition* definition = toolbarItemDefinition(identifier);
        definition && definition->command)
        entry.state = {identifier, item->text(), QString::fromLatin1(definition->image),
                       *definition->command};
    // A null action makes insertAction append.
    QAction* before =
        size_t(position) < entries_.size() ? entries_[size_t(position)].action : nullptr;
    itemWillBeAdded(item);
    toolbar_->insertAction(before, item);
    entries_.insert(entries_.begin() + position, std::move(entry));
}

void StandardToolbar::removeItem(int position) {
    QAction* item = entries_[size_t(position)].action;
    // The entry goes before the action is deleted, so entries_ never holds a dangling pointer.
    entries_.erase(entries_.begin() + position);
    toolbar_->removeAction(item);
    itemWasRemoved(item);
    // The item takes its control with it.
    delete item;
}

// Items that are plain actions or spacers fail the cast and need no preparation. The others get
// the log pane as target and are remembered by kind.
void StandardToolbar::itemWillBeAdded(QAction* item) {
    auto* control = qobject_cast<ValidatedViewToolbarItem*>(item);
    if (!control) return;
    control->setTarget(&log_);
    if (control->identifier() == toolbarItem::kSearch)
        activeSearchItem_ = control;
    else if (control->identifier() == toolbarItem::kFilter)
        activeFilterItem_ = control;
    else if (control->identifier() == toolbarItem::kAction)
        activeActionItem_ = control;
}

void StandardToolbar::itemWasRemoved(QAction* item) {
    for (QPointer<ValidatedViewToolbarItem>* active :
         {&activeSearchItem_, &activeFilterItem_, &activeActionItem_})
        if (active->data() == item) *active = nullptr;
}

// Finds where a hidden item belongs, by the default order if it is part of it, otherwise by the
// order of all allowed items. Take the order A, space, B with A and the space shown: for B the
// space is passed over as an anchor, A stands at 0, so the position starts at 1 and moves past the
// space to 2.
int StandardToolbar::positionFor(const QString& identifier) const {
    const QStringList defaults = defaultToolbarItemIdentifiers();
    const QStringList order =
        defaults.contains(identifier) ? defaults : allowedToolbarItemIdentifiers();
    const int at = int(order.indexOf(identifier));
    // After the nearest item before it that is shown, and past the spacers that stand between
    // the two there as well.
    for (int before = at - 1; before >= 0; --before) {
        const int shown = indexOf(order[before]);
        if (isToolbarSpacer(order[before]) || shown < 0) continue;
        int position = shown + 1;
        // Moves on only where the toolbar has the same identifier at that place, so hidden items
        // and spacers the user's arrangement lacks don't count.
        for (int spacer = before + 1; spacer < at; ++spacer)
            if (size_t(position) < entries_.size() &&
                entries_[size_t(position)].identifier == order[spacer])
                ++position;
        return position;
    }
    // Nothing that comes before the item is shown, so it goes to the front.
    return 0;
}

// Leaves out identifiers without a definition, which lets makeCustomizationMenu use the definition
// unchecked.
QStringList StandardToolbar::customizableItemIdentifiers() {
    QStringList identifiers;
    for (const QString& identifier : allowedToolbarItemIdentifiers())
        if (toolbarItemDefinition(identifier)) identifiers << identifier;
    return identifiers;
}

void StandardToolbar::setItemShown(const QString& identifier, bool shown) {
    if (!toolbarItemDefinition(identifier)) return;
    const int index = indexOf(identifier);
    // Already as wanted: returning here keeps an item from being inserted twice and removeItem
    // from getting -1.
    if (shown == (index >= 0)) return;
    if (shown)
        insertItem(positionFor(identifier), identifier);
    else
        removeItem(index);
    storeArrangement();
    // A newly inserted item still has its default title and state, so it is validated at once.
    validateVisibleItems();
}

// Writes all identifiers in order, spacers included, under the key storedArrangement reads at the
// next construction.
void StandardToolbar::storeArrangement() const {
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setValue(kToolbarIdentifier, itemIdentifiers());
    defaults.synchronize();
}

QMenu* StandardToolbar::makeCustomizationMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("toolbarCustomization"));
    for (const QString& identifier : customizableItemIdentifiers()) {
        QAction* entry =
            menu->addAction(localizedString(toolbarItemDefinition(identifier)->paletteLabel));
        entry->setObjectName(identifier);
        entry->setCheckable(true);
        // Checked before the connection is made, otherwise building the menu would already call
        // setItemShown.
        entry->setChecked(indexOf(identifier) >= 0);
        connect(entry, &QAction::toggled, this,
                [this, identifier](bool shown) { setItemShown(identifier, shown); });
    }
    return menu;
}

void StandardToolbar::showContextMenu(const QPoint& position) {
    QMenu* menu = makeCustomizationMenu(toolbar_);
    // popup returns while the menu is still open, so the menu deletes itself on closing; a new one
    // is built for each request.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(toolbar_->mapToGlobal(position));
}

void StandardToolbar::itemTriggered(const QString& identifier) {
    const int index = indexOf(identifier);
    // The item may have left the toolbar since it was connected.
    if (index < 0) return;
    const Entry& entry = entries_[size_t(index)];
    const ToolbarItemDefinition* definition = toolbarItemDefinition(identifier);
    if (definition->command) {
        // Performs the entry's command and not the definition's, because validation may have given
        // the item another one.
        shell_.perform(entry.state.command);
    } else if (definition->logItem == LogPane::FilterItem::ShowSuccess) {
        log_.showSuccessChanged();
    } else if (definition->logItem == LogPane::FilterItem::ShowDoNothing) {
        log_.showDoNothingsChanged();
    } else if (definition->logItem == LogPane::FilterItem::FullyExpand) {
        log_.expandSelection();
    }
    // What was just done may change what the items should show, so they are validated again.
    validateVisibleItems();
}

void StandardToolbar::validateVisibleItems() {
    // Taken once, so that all items are judged by the same state.
    const CommandState state = shell_.commandState();
    for (Entry& entry : entries_) {
        const ToolbarItemDefinition* definition = toolbarItemDefinition(entry.identifier);
        if (!definition) continue;
        if (auto* control = qobject_cast<ValidatedViewToolbarItem*>(entry.action)) {
            control->validate();
        } else if (definition->command) {
            // The old picture is remembered so that the icon is loaded again only when validation
            // changed it.
            const QString image = entry.state.image;
            validateToolbarItem(entry.state, state);
            entry.action->setText(entry.state.label);
            entry.action->setIconText(entry.state.label);
            entry.action->setEnabled(entry.state.enabled);
            if (entry.state.image != image) entry.action->setIcon(namedIcon(entry.state.image));
        } else if (definition->logItem) {
            entry.action->setEnabled(log_.validateFilterItem(*definition->logItem));
            // An empty label leaves the item's present text in place.
            if (const QString label = log_.filterItemLabel(*definition->logItem);
                !label.isEmpty()) {
                entry.action->setText(label);
                entry.action->setIconText(label);
            }
        }
    }
    showFilterState();
}

} // namespace vorn::app
