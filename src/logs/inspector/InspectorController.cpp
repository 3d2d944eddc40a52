/*
 * Shows details of what is selected in the log window: a preview item, several items, a run or log
 * item, or a single event. Each inspect method first calls reset(), then fills the header and
 * either the list of panels or the statistics tables. Facts about the copies of a preview item
 * arrive later, from asynchronous calls; generation_ tells answers for the present selection from
 * those for an earlier one. Choices made in the pop-up go to the preview mode, whose signal in
 * turn refreshes what is shown here.
 */
#include "logs/inspector/InspectorController.h"

#include "app/roots/CodeImages.h"
#include "app/roots/FileTypeIconTheme.h"
#include "app/roots/NamedImages.h"
#include "app/roots/RootLabelLooks.h"
#include "core/codes/Reasons.h"
#include "core/ipc/PreviewItemAttributes.h"
#include "core/util/LocalizedString.h"
#include "core/util/NameBytes.h"
#include "logs/inspector/AttributedLinesView.h"
#include "logs/inspector/FileReveal.h"
#include "logs/inspector/InspectorHeaderTexts.h"
#include "logs/inspector/InspectorSubItem.h"
#include "logs/inspector/InspectorTablesDataSource.h"
#include "logs/outline/LogDataSource.h"
#include "logs/preview/PreviewActionMenu.h"
#include "logs/preview/PreviewMode.h"
#include "logs/reader/Event.h"
#include "logs/reader/LogItem.h"
#include "logs/reader/RunLogReading.h"
#include "logs/tree/FileIconLookup.h"
#include "logs/tree/LogTreeItem.h"
#include "widgets/OverlayScrollView.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace vorn::logs {

namespace {

constexpr int kIconSize = 64;
// These are positions in mainTab_ and must match the order in which buildView() adds its pages.
constexpr int kSubItemsTab = 0, kTablesTab = 1;
// Marks the entry that stands for differing choices. It carries no tag, and its data would read as
// 0, so code tells it by this object name before reading any data.
const QString kMultipleValues = QStringLiteral("multipleValues");

QPixmap iconImage(const QString& name) {
    return app::namedIcon(name).pixmap(kIconSize, kIconSize);
}

// A preview item's icon until its copy has been looked at, as far as its row tells: the folder
// icon for a folder, its type's by its name; else the error's where it is in error (the engine
// may never get to look at it), a question mark otherwise.
QPixmap previewItemIcon(const ipc::PreviewChildSummary& summary) {
    const QIcon known =
        app::fileTypeIcon(summary.hasChildren ? QStringList{QStringLiteral("folder")}
                                              : iconNamesForFileName(summary.displayName));
    if (!known.isNull()) return known.pixmap(kIconSize, kIconSize);
    return iconImage(summary.action == previewMenuTag::kError ? QStringLiteral("Error64")
                                                              : QStringLiteral("Unknown64"));
}

// A table to be read only: it takes no selection, keyboard focus or edits.
QTableView* statisticsTable(QWidget* parent) {
    auto* table = new QTableView(parent);
    table->verticalHeader()->hide();
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::NoFocus);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setShowGrid(false);
    table->setAlternatingRowColors(true);
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

} // namespace

InspectorController::InspectorController(std::function<int(const QString&)> scriptStatus,
                                         QObject* parent)
    : QObject(parent), scriptStatus_(std::move(scriptStatus)),
      tables_(std::make_unique<InspectorTablesDataSource>()) {
    // The order matters: buildView() binds its tables to the models in tables_, and reset()
    // touches the widgets that buildView() makes.
    ipc::registerPreviewItemAttributes();
    buildView();
    reset();
    connect(&app::RootLabelLooks::shared(), &app::RootLabelLooks::labelsSeen, this,
            &InspectorController::relabelRootPanels);
}

InspectorController::~InspectorController() {
    // The view is deleted here, in the body, because the members go afterwards: its tables still
    // use models that belong to tables_, and its button uses actionMenu_.
    clearPanels();
    delete view_.data();
}

QWidget* InspectorController::widget() {
    return view_;
}

// A log pane of another kind, or none, leaves the inspector without a preview mode and so without
// an action pop-up.
void InspectorController::setLogPane(app::LogPane* log) {
    auto* source = dynamic_cast<LogDataSource*>(log);
    setPreviewMode(source ? &source->previewMode() : nullptr);
}

void InspectorController::setPreviewMode(PreviewMode* mode) {
    // The previous mode is let go first, so that its choices no longer reach the inspector and a
    // repeated call doesn't connect twice.
    disconnect(choiceTaken_);
    previewMode_ = mode;
    if (!mode) return;
    // The signal also comes for choices made elsewhere, such as in the outline's own column. The
    // pop-up is refreshed just when the row is the one shown.
    choiceTaken_ = connect(mode, &PreviewMode::choiceTaken, this, [this](const LogTreeItem* row) {
        const std::shared_ptr<LogTreeItem> shown = displayItem_.lock();
        if (shown.get() == row) refreshActionPopUp();
        // The preview's counts take in a choice made in any of its rows.
        if (shown && showsStatistics()) tables_->setPreviewRootItem(shown->remoteItem());
    });
}

// Fills the menu anew from the row's present summary, so that the entries, the mark and the reason
// agree. A multiple selection is left alone, as its menu is put together from several rows.
void InspectorController::refreshActionPopUp() {
    const std::shared_ptr<LogTreeItem> shown = displayItem_.lock();
    if (!previewMode_ || multipleSelection_ || !shown || !shown->hasMenu()) return;
    showActionPopUp(previewMode_->setUpMenu(*actionMenu_, shown->remoteItem(),
                                            shown->previewSummary(), shown->runScript(), 0));
    showReason(shown->previewSummary());
}

void InspectorController::showReason(const ipc::PreviewChildSummary& summary) {
    QString reason = localizedString("Reason: ") + stringForReason(summary.reasonCode);
    // An error says what kept the engine from the item, not only where to read about it.
    if (!summary.cause.isEmpty()) reason += QStringLiteral(": ") + summary.cause;
    itemReason_->setText(reason);
    itemReason_->show();
}

// Called when root labels change. It rewrites the texts in place instead of inspecting again,
// which would throw away the attributes already received.
void InspectorController::relabelRootPanels() {
    if (multipleSelection_) {
        // Of a multiple selection only the shared pop-up names the roots.
        QList<LogTreeItem*> rows;
        for (const std::weak_ptr<LogTreeItem>& weak : menuRows_)
            if (const std::shared_ptr<LogTreeItem> row = weak.lock()) rows << row.get();
        if (!rows.isEmpty() && previewMode_) showMultipleItemsPopUp(rows);
        return;
    }
    const std::shared_ptr<LogTreeItem> shown = displayItem_.lock();
    if (!rootPanels_ || !shown) return;
    // Panels stand in root order, so the panel at position 1 takes label 1. A root without a label
    // gets an empty caption.
    const QStringList labels = app::RootLabelLooks::shared().labels(shown->runScript(), false);
    for (std::size_t root = 0; root < subItems_.size(); ++root)
        if (const QPointer<InspectorSubItem>& panel = subItems_[root])
            panel->setCaption(labels.value(qsizetype(root)));
    refreshActionPopUp();
}

void InspectorController::buildView() {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("InspectorPane"));
    view_ = view;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(6, 6, 6, 6);

    header_ = new QWidget(view);
    auto* headerLayout = new QHBoxLayout(header_);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    icon_ = new QLabel(header_);
    icon_->setObjectName(QStringLiteral("itemIcon"));
    icon_->setFixedSize(kIconSize, kIconSize);
    headerLayout->addWidget(icon_, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    itemName_ = new AttributedLinesView(header_);
    itemName2_ = new QLabel(header_);
    itemName2_->setWordWrap(true);
    itemAction_ = new QToolButton(header_);
    itemAction_->setObjectName(QStringLiteral("itemAction"));
    itemAction_->setPopupMode(QToolButton::InstantPopup);
    itemAction_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    itemAction_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The button doesn't take ownership of its menu, so the controller keeps it.
    actionMenu_ = std::make_unique<QMenu>();
    itemAction_->setMenu(actionMenu_.get());
    // The menu opens at the item's choice, so that the keys move on from it and Return keeps it.
    connect(actionMenu_.get(), &QMenu::aboutToShow, this, [this] {
        for (QAction* entry : actionMenu_->actions())
            if (entry->isChecked() && entry->isEnabled()) actionMenu_->setActiveAction(entry);
    });
    connect(actionMenu_.get(), &QMenu::triggered, this, [this](QAction* entry) {
        // "Multiple Values" is where the items stand, not a choice.
        if (entry->objectName() == kMultipleValues) {
            // A click on a checkable entry switches its mark off; showing the pop-up again puts it
            // back.
            showActionPopUp(selectedTag_);
            return;
        }
        setAction(entry->data().toInt());
    });
    texts->addWidget(itemName_);
    texts->addWidget(itemName2_);
    texts->addWidget(itemAction_);
    // Why the engine planned what the pop-up shows.
    itemReason_ = new QLabel(header_);
    itemReason_->setObjectName(QStringLiteral("itemReason"));
    itemReason_->setWordWrap(true);
    itemReason_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(itemReason_);
    texts->addStretch();
    headerLayout->addLayout(texts, 1);
    layout->addWidget(header_);

    mainTab_ = new QStackedWidget(view);
    scroll_ = new widgets::OverlayScrollView(mainTab_);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    subItemsView_ = new QWidget;
    subItemsView_->setObjectName(QStringLiteral("subitems"));
    subItemsLayout_ = new QVBoxLayout(subItemsView_);
    subItemsLayout_->setContentsMargins(0, 5, 0, 0);
    subItemsLayout_->setSpacing(5);
    // The stretch keeps the panels at the top. addPanel() relies on it staying the last thing in
    // the layout.
    subItemsLayout_->addStretch();
    // The list is at least as tall as its panels, which then scroll rather than squeeze into the
    // area's height.
    subItemsLayout_->setSizeConstraint(QLayout::SetMinimumSize);
    scroll_->setWidget(subItemsView_);
    mainTab_->addWidget(scroll_);

    auto* tablesPage = new QWidget(mainTab_);
    tablesPage->setObjectName(QStringLiteral("tables"));
    auto* tablesLayout = new QVBoxLayout(tablesPage);
    tablesLayout->setContentsMargins(0, 0, 0, 0);
    actionsTable_ = statisticsTable(tablesPage);
    // The tables follow these models, so a new preview root set on tables_ is enough to change
    // what they show.
    actionsTable_->setModel(&tables_->actionsTable());
    volumesTable_ = statisticsTable(tablesPage);
    volumesTable_->setModel(&tables_->volumesTable());
    tablesLayout->addWidget(actionsTable_, 3);
    tablesLayout->addWidget(volumesTable_, 2);
    mainTab_->addWidget(tablesPage);
    layout->addWidget(mainTab_, 1);
}

// Stops the size sums first, so that no thread walks a folder for a panel that is going. The panel
// is hidden at once because deleteLater() removes it only when the event loop gets to it.
void InspectorController::clearPanels() {
    for (const QPointer<InspectorSubItem>& panel : subItems_) {
        if (!panel) continue;
        panel->stopCalculatingSize();
        panel->hide();
        panel->deleteLater();
    }
    subItems_.clear();
}

// Brings the inspector back to its empty state: panel page, visible but blank header, no pop-up,
// overlay on. An inspect method that returns right after it therefore shows that nothing is
// selected.
void InspectorController::reset() {
    // Makes answers still under way stale: one asked for at generation 4 is dropped once this
    // reads 5.
    ++generation_;
    mainTab_->setCurrentIndex(kSubItemsTab);
    tables_->setPreviewRootItem(std::nullopt);
    header_->show();
    itemName_->setLines({});
    itemName_->show();
    itemName2_->clear();
    itemName2_->setEnabled(true);
    itemAction_->hide();
    itemReason_->clear();
    itemReason_->hide();
    icon_->clear();
    icon_->show();
    displayItem_.reset();
    menuRows_.clear();
    multipleSelection_ = false;
    rootPanels_ = false;
    multipleValues_ = false;
    selectedTag_ = 0;
    clearPanels();
    setNothingSelected(true);
    view_->update();
}

// Inserted before the closing stretch: with two panels present the count is 3, and the new one
// goes in at 2. The position in subItems_ doubles as the root number for preview items, so panels
// must be added in root order.
InspectorSubItem* InspectorController::addPanel(InspectorSubItem* panel) {
    subItemsLayout_->insertWidget(subItemsLayout_->count() - 1, panel);
    subItems_.push_back(panel);
    connect(panel, &InspectorSubItem::revealRequested, this, &InspectorController::revealSubItem);
    return panel;
}

void InspectorController::setIcon(const QPixmap& image) {
    // A null image is set as it is, which blanks the icon. Others fit the square with their
    // proportions kept, so 128 by 64 becomes 64 by 32.
    icon_->setPixmap(image.isNull() ? image
                                    : image.scaled(kIconSize, kIconSize, Qt::KeepAspectRatio,
                                                   Qt::SmoothTransformation));
}

void InspectorController::setNothingSelected(bool nothing) {
    nothingSelected_ = nothing;
    scroll_->setOverlay(nothing ? std::optional(localizedString("No item selected"))
                                : std::nullopt);
}

// Counted before the signal, so a listener already finds the new number.
void InspectorController::noteAnswer() {
    ++answers_;
    emit answerTaken();
}

// Fills in at once what the row itself knows, then asks for the attributes of each existing copy.
// The panels and the icon are completed as the answers come in.
void InspectorController::inspectPreviewItem(const LogTreeItem& row, bool asTopLevel) {
    // The row already shown is left as it is; starting again would discard its panels and repeat
    // the calls.
    if (displayItem_.lock().get() == &row) return;
    reset();
    displayItem_ = const_cast<LogTreeItem&>(row).keptHandle();
    setNothingSelected(false);
    // The top level has statistics in place of panels, and neither a pop-up nor a reason.
    if (asTopLevel) {
        mainTab_->setCurrentIndex(kTablesTab);
        tables_->setPreviewRootItem(row.remoteItem());
        setIcon(iconImage(QStringLiteral("Preview64")));
        itemName_->setLines({app::AttributedText(localizedString("Preview")),
                             app::AttributedText(localizedString("Overall statistics"))});
        return;
    }
    const ipc::PreviewChildSummary& summary = row.previewSummary();
    const QStringList labels = app::RootLabelLooks::shared().labels(row.runScript(), false);
    rootPanels_ = true;
    const std::uint64_t generation = generation_;
    // Just the first copy asked about decides the icon. With existence false, true, true that is
    // root 1, and root 2 fills its panel alone.
    bool iconAsked = false;
    setIcon(previewItemIcon(summary));
    for (int root = 0; root < summary.existence.size(); ++root) {
        const bool exists = summary.existence.at(root);
        // A root without the item gets a panel too, which keeps positions and root numbers in
        // step.
        InspectorSubItem* panel = addPanel(new InspectorSubItem(labels.value(root), exists));
        if (!exists || !row.remoteItem().calls) continue;
        const bool wantsIcon = !iconAsked;
        iconAsked = true;
        row.remoteItem().calls->call(
            QStringLiteral("attrsOfConcreteItem"),
            {QVariant::fromValue(qulonglong(row.remoteItem().handle)),
             QVariant::fromValue(uchar(root))},
            this,
            [this, generation, wantsIcon,
             target = QPointer<InspectorSubItem>(panel)](std::optional<QVariantList> answer) {
                // No answer in time is no news: the panel stays as it is.
                if (!answer || answer->isEmpty() || generation != generation_ || !target) return;
                // An answer that can't be decoded, or that says the copy isn't there, leaves the
                // panel as it was made.
                const std::optional<ipc::PreviewItemAttributes> attributes =
                    ipc::RemoteService::fromDBusValue<ipc::PreviewItemAttributes>(
                        answer->constFirst());
                if (!attributes || !attributes->exists) return;
                target->setAttributes(*attributes);
                if (wantsIcon && !attributes->path.isEmpty())
                    FileIconLookup::lookUp({attributes->path}, this,
                                           [this, generation](const QStringList& names) {
                                               // The lookup is a second wait, during which the
                                               // selection may change, so the generation is
                                               // compared again. Without a matching icon the first
                                               // one stays.
                                               const QIcon found = app::fileTypeIcon(names);
                                               if (generation == generation_ && !found.isNull())
                                                   setIcon(found.pixmap(kIconSize, kIconSize));
                                           });
                noteAnswer();
            });
    }
    if (previewMode_) {
        showActionPopUp(
            previewMode_->setUpMenu(*actionMenu_, row.remoteItem(), summary, row.runScript(), 0));
    }
    showReason(summary);
    // A preview item's name goes into the second label, so the lines view is hidden.
    itemName_->hide();
    itemName2_->setText(nameTextForDisplay(summary.displayName));
}

// Marks the entry for the tag and copies its text and icon to the button. While multipleValues_ is
// set, the tag is passed over and the entry for differing values is marked. With no match the
// button is shown blank.
void InspectorController::showActionPopUp(int selectedTag) {
    selectedTag_ = selectedTag;
    QAction* shown = nullptr;
    for (QAction* entry : actionMenu_->actions()) {
        if (entry->isSeparator()) continue;
        const bool chosen = multipleValues_ ? entry->objectName() == kMultipleValues
                                            : entry->objectName() != kMultipleValues &&
                                                  entry->data().toInt() == selectedTag;
        entry->setChecked(chosen);
        if (chosen) shown = entry;
    }
    itemAction_->setText(shown ? shown->text() : QString());
    itemAction_->setIcon(shown ? shown->icon() : QIcon());
    itemAction_->show();
}

// Items without a menu count as selected but take no part in the pop-up; when none has one, the
// header alone is shown.
void InspectorController::inspectMultipleItems(const QList<LogTreeItem*>& rows) {
    reset();
    setNothingSelected(false);
    multipleSelection_ = true;
    itemName_->hide();
    itemName2_->setText(localizedString("Multiple items selected"));
    itemName2_->setEnabled(false);
    setIcon(iconImage(QStringLiteral("MultipleItems")));
    QList<LogTreeItem*> withMenu;
    for (LogTreeItem* row : rows)
        if (row && row->isPreviewItem() && row->hasMenu()) withMenu << row;
    if (withMenu.isEmpty() || !previewMode_) return;
    // The rows are kept for setAction() and relabelRootPanels(), which come later and skip those
    // that have gone by then.
    for (LogTreeItem* row : withMenu)
        menuRows_.push_back(row->keptHandle());
    showMultipleItemsPopUp(withMenu);
}

// Needs at least one row and a preview mode, which both callers check. The menu is built from the
// first row and then adjusted to hold for all of them.
void InspectorController::showMultipleItemsPopUp(const QList<LogTreeItem*>& withMenu) {
    const auto tagOf = [](const LogTreeItem& row) {
        return previewMenuTag::ofChoice(row.previewSummary().action,
                                        row.previewSummary().masterCopyIdx);
    };
    const LogTreeItem& first = *withMenu.first();
    // Tags 2, 2 and 2 count as one choice, which is marked; 2, 2 and 3 add the entry for differing
    // values and mark that.
    bool same = true;
    for (LogTreeItem* row : withMenu)
        same = same && tagOf(*row) == tagOf(first);
    // Cleared first, as the pop-up may be built again for the same rows after they have come to
    // agree.
    multipleValues_ = false;
    int tag = previewMode_->setUpMenu(*actionMenu_, first.remoteItem(), first.previewSummary(),
                                      first.runScript(), 0);
    if (!same) {
        actionMenu_->addSeparator();
        QAction* several = actionMenu_->addAction(localizedString("Multiple Values"));
        several->setObjectName(kMultipleValues);
        several->setCheckable(true);
        multipleValues_ = true;
        tag = 0;
    }
    // A root can be copied from only when every item is there.
    for (LogTreeItem* row : withMenu) {
        // An item with existence true, false disables the entry for copying from root 1, even if
        // the other items are there.
        const QList<bool> existence = row->previewSummary().existence;
        for (int root = 0; root < existence.size(); ++root) {
            if (existence.at(root)) continue;
            for (QAction* entry : actionMenu_->actions())
                if (entry->objectName() != kMultipleValues && !entry->isSeparator() &&
                    entry->data().toInt() == previewMenuTag::forCopyFrom(root))
                    entry->setEnabled(false);
        }
    }
    showActionPopUp(tag);
}

// Gives the choice to each selected row still alive, or to the one row shown, and then updates the
// button.
void InspectorController::setAction(int tag) {
    if (!previewMode_) return;
    if (multipleSelection_) {
        // Copied first: a choice may fold rows, and a row gone is left out.
        const std::vector<std::weak_ptr<LogTreeItem>> rows = menuRows_;
        for (const std::weak_ptr<LogTreeItem>& weak : rows)
            if (std::shared_ptr<LogTreeItem> row = weak.lock())
                previewMode_->setObjectValue(tag, *row);
        // The rows have now been given the same choice, so the mark can move to a real entry.
        multipleValues_ = false;
    } else if (std::shared_ptr<LogTreeItem> row = displayItem_.lock()) {
        previewMode_->setObjectValue(tag, *row);
    }
    showActionPopUp(tag);
}

// A run shows its header alone; an item gets a panel for each of the events passed in as well. A
// row that is neither leaves the inspector empty.
void InspectorController::inspectLog(const LogTreeItem& row, const QList<Event*>& events) {
    reset();
    RunLogReading* run = row.runLog();
    LogItem* item = row.logItem();
    if (!run && !item) return;
    setNothingSelected(false);
    displayItem_ = const_cast<LogTreeItem&>(row).shared_from_this();
    InspectorHeader header;
    if (run) {
        // The status function is handed on with the present time, so the header describes the run
        // as it stands at this moment.
        header = runLogHeader(*run, scriptStatus_, QDateTime::currentDateTime());
    } else {
        for (int i = 0; i < events.size(); ++i)
            addPanel(new InspectorSubItem(localizedFormat("Event %d", i + 1), *events.at(i)));
        header = logItemHeader(*item);
    }
    itemName_->setLines(header.lines);
    if (item)
        setIcon(item->icon().pixmap(kIconSize, kIconSize));
    else
        setIcon(iconImage(header.imageName));
}

void InspectorController::inspectTopLevelEvent(const LogTreeItem& row) {
    reset();
    // The event's panel takes the header's place.
    header_->hide();
    Event* event = row.event();
    if (!event) return;
    setNothingSelected(false);
    displayItem_ = const_cast<LogTreeItem&>(row).shared_from_this();
    addPanel(new InspectorSubItem(localizedFormat("Event %d", 1), *event));
}

// Asks for the path of the copy behind the panel and shows it in the file manager. Panels of log
// events are turned away, as their position says nothing about a root.
void InspectorController::revealSubItem(InspectorSubItem* panel) {
    const auto found = std::find(subItems_.begin(), subItems_.end(), panel);
    const std::shared_ptr<LogTreeItem> row = displayItem_.lock();
    if (found == subItems_.end() || !row || !row->isPreviewItem() || !row->remoteItem().calls)
        return;
    // The second panel belongs to root 1.
    const int root = int(found - subItems_.begin());
    row->remoteItem().calls->call(QStringLiteral("concreteItemPath"),
                                  {QVariant::fromValue(qulonglong(row->remoteItem().handle)),
                                   QVariant::fromValue(uchar(root))},
                                  this, [this](std::optional<QVariantList> answer) {
                                      // A missing or empty answer gives an empty path, and then
                                      // nothing is opened.
                                      const QString path =
                                          answer ? answer->value(0).toString() : QString();
                                      if (!path.isEmpty()) revealInFileManager(path, this);
                                  });
}

QString InspectorController::headerText() const {
    return itemName_->plainText();
}

QString InspectorController::secondHeaderText() const {
    return itemName2_->text();
}

// isHidden() asks whether the label itself was hidden, so the answer holds even while the window
// isn't on screen. The two checks on the header and the pop-up below work the same way.
QString InspectorController::reasonText() const {
    return itemReason_->isHidden() ? QString() : itemReason_->text();
}

bool InspectorController::showsStatistics() const {
    return mainTab_->currentIndex() == kTablesTab;
}

bool InspectorController::headerShown() const {
    return !header_->isHidden();
}

bool InspectorController::actionPopUpShown() const {
    return !itemAction_->isHidden();
}

} // namespace vorn::logs
