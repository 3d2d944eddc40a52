#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class QDialog;
class QWidget;

namespace Ui {
class PasswordPanel;
}

namespace vorn::app {
class AppShell;
}

namespace vorn::editor {

class RootDropView2;

// Asks for the password the selected script's copies are encrypted with, in a sheet on the main
// window. A confirmed password is stored scrambled in the script's settings
// ("encryptionPWData") and the well that asked goes on to switch its root's encryption on.
// Both fields must match, and an empty password is refused: copies encrypted under it could be
// read by anyone while the root shows as encrypted.
class EncryptionController : public QObject {
    Q_OBJECT
public:
    explicit EncryptionController(app::AppShell& shell, QObject* parent = nullptr);
    ~EncryptionController() override;

    // Opens the sheet, its fields filled with the stored password; the well (or none) waits.
    void setPasswordAction(RootDropView2* waiting);
    // OK (true) or Cancel. OK with differing or empty fields keeps the sheet open with a
    // warning.
    void closePasswordSheet(bool ok);

    QDialog& panel() const { return *panel_; }
    Ui::PasswordPanel& ui() const { return *ui_; }

private:
    void passwordSheetDidEnd(int result);

    app::AppShell& shell_;
    std::unique_ptr<Ui::PasswordPanel> ui_;
    QPointer<QDialog> panel_;
    // The waiting well (a RootDropView2), watched so that one gone is never told.
    QPointer<QWidget> waiting_;
};

} // namespace vorn::editor
