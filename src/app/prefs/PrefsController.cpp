/*
 * Builds one window whose toolbar switches a stack of four panes, and keeps both in step with the
 * last pane asked for. Toolbar clicks and the public show methods all end in showPane, which
 * commits the General fields when leaving that pane, has the incoming pane refresh itself, then
 * refits the window. A pane's enum value is at once its index in items_ and in stack_, so the
 * enum, the order of the stack and the array's size must change together. The event filter covers
 * the other way of leaving the General fields, closing the window.
 */
#include "app/prefs/PrefsController.h"

#include "app/base/StandardKeys.h"
#include "app/base/WindowPlacement.h"
#include "app/prefs/GeneralPrefsPane.h"
#include "app/prefs/HelperPrefsPane.h"
#include "app/prefs/SecurityPrefsPane.h"
#include "app/prefs/UpdatesPrefsPane.h"
#include "app/roots/NamedImages.h"
#include "core/util/LocalizedString.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QLayout>
#include <QMainWindow>
#include <QStackedWidget>
#include <QToolBar>

namespace vorn::app {

namespace {
int index(PrefsController::Pane pane) {
    return int(pane);
}
} // namespace

PrefsController::PrefsController(AppShell& shell, std::function<VorndController&()> daemon,
                                 std::function<void()> checkForUpdatesNow, QObject* parent)
    : QObject(parent), window_(std::make_unique<QMainWindow>()) {
    window_->setObjectName(QStringLiteral("prefsWindow"));
    window_->setWindowTitle(localizedString("Preferences"));
    window_->installEventFilter(this);
    closeWithStandardKeys(*window_);

    auto* toolbar = window_->addToolBar(QStringLiteral("Vorn Prefs"));
    toolbar->setObjectName(QStringLiteral("Vorn Prefs"));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->toggleViewAction()->setEnabled(false);
    toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar->setIconSize(QSize(32, 32));
    auto* group = new QActionGroup(toolbar);
    group->setExclusive(true);

    stack_ = new QStackedWidget(window_.get());
    general_ = new GeneralPrefsPane(shell, stack_);
    helper_ = new HelperPrefsPane(std::move(daemon), stack_);
    security_ = new SecurityPrefsPane(stack_);
    updates_ = new UpdatesPrefsPane(shell, std::move(checkForUpdatesNow), stack_);
    // The order added gives each pane its stack index, which paneWidget and showPane take from the
    // enum: General 0, Helper 1, Security 2, Updates 3.
    for (QWidget* pane : {static_cast<QWidget*>(general_), static_cast<QWidget*>(helper_),
                          static_cast<QWidget*>(security_), static_cast<QWidget*>(updates_)})
        stack_->addWidget(pane);
    window_->setCentralWidget(stack_);

    const struct {
        Pane pane;
        QString identifier;
        const char* label;
        QString image;
    } items[] = {
        {Pane::General, kGeneralItem, "General", QStringLiteral("General Prefs")},
        {Pane::Helper, kHelperItem, "Helper", QStringLiteral("Helper32")},
        {Pane::Security, kSecurityItem, "Security", QStringLiteral("Security Prefs")},
        {Pane::Updates, kUpdatesItem, "Updates", QStringLiteral("Updates Prefs")},
    };
    for (const auto& item : items) {
        QAction* action = addToolbarItem(item.pane, item.identifier, item.label, item.image);
        group->addAction(action);
        toolbar->addAction(action);
    }
}

PrefsController::~PrefsController() {
    // The panes go with the window; nothing of theirs may run after this object is gone.
    window_->removeEventFilter(this);
}

QAction* PrefsController::addToolbarItem(Pane pane, const QString& identifier, const char* label,
                                         const QString& image) {
    auto* action = new QAction(namedIcon(image), localizedString(label), window_.get());
    action->setObjectName(identifier);
    action->setCheckable(true);
    // triggered comes from the user's click but not from setChecked, so showPane can check the
    // item without being called again.
    connect(action, &QAction::triggered, this, [this, pane] { showPane(pane); });
    items_[index(pane)] = action;
    return action;
}

QAction* PrefsController::toolbarItem(Pane pane) const {
    return items_[index(pane)];
}

QWidget* PrefsController::paneWidget(Pane pane) const {
    return stack_->widget(index(pane));
}

void PrefsController::showPrefsWindow() {
    showPane(Pane::General);
}

void PrefsController::showPane(Pane pane) {
    // Leaving the General pane stores what its fields hold, as closing the window does.
    if (current_ == Pane::General && pane != Pane::General) general_->commitFields();
    current_ = pane;
    // The exclusive group unchecks the item shown before; a call that didn't come from the toolbar
    // needs this line to mark the right item.
    items_[index(pane)]->setChecked(true);
    switch (pane) {
    case Pane::General:
        general_->loadPreferences();
        break;
    case Pane::Helper:
        helper_->paneShown();
        break;
    case Pane::Security:
        security_->readAuthFile();
        break;
    case Pane::Updates:
        updates_->loadPreferences();
        break;
    }
    // Only the shown pane counts for the window's size; the others may be larger.
    for (int i = 0; i < stack_->count(); ++i)
        stack_->widget(i)->setSizePolicy(
            i == index(pane) ? QSizePolicy::Preferred : QSizePolicy::Ignored,
            i == index(pane) ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    stack_->setCurrentIndex(index(pane));

    // The window takes the pane's size, its top edge staying where it is.
    const bool wasVisible = window_->isVisible();
    // Taken before the resize to measure how far it shifts the content's corner: a shift from
    // (100, 130) to (100, 120) moves pos by (0, 10). Only the difference is added, since pos
    // counts the window's frame and geometry doesn't.
    const QPoint topLeft = window_->geometry().topLeft();
    // The size policies have just changed, so the layout is worked out again before its size hint
    // is read; otherwise the hint could still be the previous pane's.
    window_->layout()->activate();
    const QSize size = window_->sizeHint().expandedTo(window_->minimumSizeHint());
    // At least 480 wide, with the height left to the pane: a hint of 400 by 300 gives 480 by 300.
    window_->resize(size.expandedTo(QSize(480, 0)));
    if (wasVisible) {
        window_->move(window_->pos() + (topLeft - window_->geometry().topLeft()));
    } else {
        centerOnScreen(*window_);
    }
    bringToFront(*window_);
}

bool PrefsController::eventFilter(QObject* watched, QEvent* event) {
    // The close is only watched: the base class returns false, so the window still gets the event
    // and closes.
    if (watched == window_.get() && event->type() == QEvent::Close) general_->commitFields();
    return QObject::eventFilter(watched, event);
}

} // namespace vorn::app
