#pragma once

#include "app/base/SystemLocationChecks.h"
#include "core/util/Result.h"

#include <QString>
#include <QWidget>

#include <memory>

class QFileDialog;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QThread;

namespace Ui {
class DecryptionWindow;
}

namespace vorn::widgets {
class RootDropView;
}

namespace vorn::app {

// The decryption tool's window: a well for the encrypted file or folder, the password, and
// Decrypt (beside the source) and Decrypt As (to a name the user picks). A decryption that
// succeeds closes the window; one that fails keeps it open with the failure alert as a sheet.
// A folder of many files takes its time, so the decryption runs on a thread of its own while
// the window shows it is busy and stays open until it ends.
class DecryptionWindowController : public QWidget {
    Q_OBJECT
public:
    // `path`: the encrypted item the window opens with; empty for an untitled one.
    explicit DecryptionWindowController(const QString& path = {}, QWidget* parent = nullptr);
    ~DecryptionWindowController() override;

    widgets::RootDropView* dropView() const;
    QLineEdit* passwordField() const;
    QPushButton* decryptButton() const { return decrypt_; }
    QPushButton* decryptAsButton() const { return decryptAs_; }
    // The item in the well; empty when none.
    QString sourcePath() const;

    // Decrypts the well's item with the password field's text; an empty destination writes it
    // beside the source. Waits for the answer: the buttons start it on a thread instead.
    Result<QString> decryptFile(const QString& destination);
    // Whether a decryption started by the buttons is still under way.
    bool isDecrypting() const { return thread_ != nullptr; }

public slots:
    void decrypt();
    // Asks for the destination in a save panel on the window, then decrypts to it.
    void decryptAs();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Runs decryptFile's work on a thread; its answer reaches finish() on the main thread.
    void startDecryption(const QString& destination);
    void setBusy(bool busy);
    void savePanelDidEnd(QFileDialog* panel, int result);
    // Closes the window on success, else shows the failure alert.
    void finish(const Result<QString>& decrypted);
    void showDecryptionFailedSheet(const Error& error);
    void updateButtons();

    SystemLocationChecks locationChecks_;
    std::unique_ptr<Ui::DecryptionWindow> ui_;
    QPushButton* decrypt_ = nullptr;
    QPushButton* decryptAs_ = nullptr;
    QProgressBar* busy_ = nullptr;
    QThread* thread_ = nullptr;
};

} // namespace vorn::app
