#pragma once

#include <QMessageBox>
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
//
// A switch of a root's encryption is never silent: before it, a sheet says what the next run
// will do with the copies already in the folder (the password sheet, where a password is
// still wanted), and only its confirmation switches.
class EncryptionController : public QObject {
    Q_OBJECT
public:
    explicit EncryptionController(app::AppShell& shell, QObject* parent = nullptr);
    ~EncryptionController() override;

    // Asks before the well's root is switched to encrypted or back to plain: the password sheet
    // or the confirmation sheet, saying what the next run will do. Confirmed, the well
    // switches.
    void askToSwitch(RootDropView2* well, bool encrypt);
    // Opens the sheet, its fields filled with the stored password; the well (or none) waits,
    // and is told what the next run will do with its copies.
    void setPasswordAction(RootDropView2* waiting);
    // OK (true) or Cancel. OK with differing or empty fields keeps the sheet open with a
    // warning.
    void closePasswordSheet(bool ok);

    QDialog& panel() const { return *panel_; }
    Ui::PasswordPanel& ui() const { return *ui_; }
    // The confirmation sheet while it is open, else null.
    QMessageBox* switchSheet() const { return switchSheet_.data(); }

    // What the next run does once a folder is switched: encrypted, or back to plain; for an
    // archive, what it does with the files it archives.
    static QString nextRunNote(bool encrypt, bool archive);

private:
    void passwordSheetDidEnd(int result);

    app::AppShell& shell_;
    std::unique_ptr<Ui::PasswordPanel> ui_;
    QPointer<QDialog> panel_;
    // The waiting well (a RootDropView2), watched so that one gone is never told.
    QPointer<QWidget> waiting_;
    QPointer<QMessageBox> switchSheet_;
};

} // namespace vorn::editor
