#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

class QAction;
class QMenu;
class QMenuBar;

namespace vorn::app {

class TextDocumentWindow;

// The Help menu: the help book installed with the application; the release notes, forum,
// support, frequently-asked-questions and bug-report pages, opened in the browser, each shown
// only while its user default holds an address the browser may open (none is set out of the
// box); and the licence and acknowledgments shown in windows of their own.
class HelpMenuController : public QObject {
    Q_OBJECT
public:
    // The documents the two windows show.
    static inline const QString kLicenseDocument = QStringLiteral(":/help/License.html");
    static inline const QString kAcknowledgmentsDocument =
        QStringLiteral(":/help/Acknowledgments.html");

    // Adds the menu to the bar; the controller goes with the bar.
    explicit HelpMenuController(QMenuBar& bar);
    ~HelpMenuController() override;

    QMenu* menu() const { return menu_; }
    // The update check's item, at the end of the menu.
    QAction* addUpdateCheckItem(std::function<void()> check);

    void showHelpBook();
    void releaseNotesLink();
    void vornForumsLink();
    void vornSupportLink();
    void vornFaqLink();
    void reportBugLink();
    void showLicenseAction();
    void showAcknowledgmentsAction();

    // The two windows, made when first shown; nullptr before.
    TextDocumentWindow* licenseWindow() const { return licenseWindow_.get(); }
    TextDocumentWindow* acknowledgmentsWindow() const { return acknowledgmentsWindow_.get(); }

    // Shows the web items whose addresses are set and hides the others; done each time the
    // menu opens.
    void showWebItemsWithAddresses();

private:
    void openAddressOf(const QString& defaultsKey);
    void showDocument(std::unique_ptr<TextDocumentWindow>& window, const QString& title,
                      const QString& document);

    QMenu* menu_ = nullptr;
    QList<std::pair<QAction*, QString>> webItems_; // with the defaults key of the address
    std::unique_ptr<TextDocumentWindow> licenseWindow_;
    std::unique_ptr<TextDocumentWindow> acknowledgmentsWindow_;
};

} // namespace vorn::app
