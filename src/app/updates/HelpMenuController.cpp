/*
 * Builds the Help menu and carries out its items. The constructor creates the items and ties each
 * to a method; the web ones are also kept in webItems_ with the defaults key of their address.
 * showWebItemsWithAddresses reads those defaults to decide what is visible, and openAddressOf
 * reads the same default again on a click. The licence and acknowledgments both go through
 * showDocument, which makes each window on first use.
 */
#include "app/updates/HelpMenuController.h"

#include "app/base/AppDefaults.h"
#include "app/base/BrowserOpening.h"
#include "app/base/HelpBook.h"
#include "app/updates/TextDocumentWindow.h"
#include "core/util/LocalizedString.h"
#include "core/util/Log.h"
#include "core/util/UserDefaults.h"

#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

namespace vorn::app {

// The bar owns both the menu and this controller, so neither is deleted here.
HelpMenuController::HelpMenuController(QMenuBar& bar) : QObject(&bar) {
    menu_ = bar.addMenu(localizedString("&Help"));
    menu_->setObjectName(QStringLiteral("helpMenu"));
    const auto add = [this](const char* title, void (HelpMenuController::*action)()) {
        QAction* item = menu_->addAction(localizedString(title));
        connect(item, &QAction::triggered, this, action);
        return item;
    };
    QAction* book = add("Vorn Help", &HelpMenuController::showHelpBook);
    book->setShortcut(QKeySequence::HelpContents);
    book->setIcon(QIcon::fromTheme(QStringLiteral("help-contents")));
    menu_->addSeparator();
    // The key paired with an item must be the one its method opens, or the item would be shown or
    // hidden by another page's address.
    webItems_ = {
        {add("Release Notes", &HelpMenuController::releaseNotesLink),
         defaultsKey::kReleaseNotesURL},
        {add("Vorn Forums", &HelpMenuController::vornForumsLink), defaultsKey::kForumsURL},
        {add("Vorn Support", &HelpMenuController::vornSupportLink), defaultsKey::kSupportURL},
        {add("Frequently Asked Questions", &HelpMenuController::vornFaqLink), defaultsKey::kFaqURL},
        {add("Report a Bug...", &HelpMenuController::reportBugLink), defaultsKey::kReportBugURL},
    };
    // A separator with nothing visible on one side of it is not drawn.
    menu_->addSeparator();
    add("License", &HelpMenuController::showLicenseAction);
    add("Acknowledgments", &HelpMenuController::showAcknowledgmentsAction);
    // Called once here so that visibility is right from the start, then before each opening, as
    // the defaults may have changed in between.
    showWebItemsWithAddresses();
    connect(menu_, &QMenu::aboutToShow, this, &HelpMenuController::showWebItemsWithAddresses);
}

// Defined here because the header only declares TextDocumentWindow, and the unique_ptrs need the
// full type to delete the windows.
HelpMenuController::~HelpMenuController() = default;

// Each call adds another separator and item. With this as the connection's context, the check is
// no longer called once the controller is gone.
QAction* HelpMenuController::addUpdateCheckItem(std::function<void()> check) {
    menu_->addSeparator();
    QAction* item = menu_->addAction(localizedString("Check for Updates..."));
    connect(item, &QAction::triggered, this, std::move(check));
    return item;
}

// The text is trimmed as in openAddressOf, so both judge the same address and stray blanks around
// it don't hide an item.
void HelpMenuController::showWebItemsWithAddresses() {
    const UserDefaults& defaults = UserDefaults::standard();
    for (const auto& [item, key] : std::as_const(webItems_))
        item->setVisible(isOpenableInBrowser(QUrl(defaults.stringValue(key).trimmed())));
}

void HelpMenuController::showHelpBook() {
    openHelpIndex();
}

void HelpMenuController::releaseNotesLink() {
    openAddressOf(defaultsKey::kReleaseNotesURL);
}

void HelpMenuController::vornForumsLink() {
    openAddressOf(defaultsKey::kForumsURL);
}

void HelpMenuController::vornSupportLink() {
    openAddressOf(defaultsKey::kSupportURL);
}

void HelpMenuController::vornFaqLink() {
    openAddressOf(defaultsKey::kFaqURL);
}

void HelpMenuController::reportBugLink() {
    openAddressOf(defaultsKey::kReportBugURL);
}

void HelpMenuController::showLicenseAction() {
    showDocument(licenseWindow_, localizedString("License"), kLicenseDocument);
}

void HelpMenuController::showAcknowledgmentsAction() {
    showDocument(acknowledgmentsWindow_, localizedString("Acknowledgments"),
                 kAcknowledgmentsDocument);
}

// The link methods are public and can be called while their item is hidden, so an empty address is
// met here: it is logged and nothing opens.
void HelpMenuController::openAddressOf(const QString& defaultsKey) {
    const QString address = UserDefaults::standard().stringValue(defaultsKey).trimmed();
    if (address.isEmpty()) {
        logMessage(QStringLiteral("No address is set for %1").arg(defaultsKey));
        return;
    }
    openInBrowser(QUrl(address));
}

// The reference is to the member that owns the window, so the window made here is kept, and a
// later call reuses it and loads the document again. It gets no parent, which leaves the
// unique_ptr its sole owner.
void HelpMenuController::showDocument(std::unique_ptr<TextDocumentWindow>& window,
                                      const QString& title, const QString& document) {
    if (!window) window = std::make_unique<TextDocumentWindow>();
    window->showDocument(title, document);
}

} // namespace vorn::app
