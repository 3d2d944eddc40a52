/*
 * Runs decryptItem from a window without blocking it. Both buttons end in startDecryption, Decrypt
 * with an empty destination and Decrypt As with the name from its save panel. That method copies
 * the inputs, starts a thread and marks the window busy; when the thread finishes, the answer
 * comes back to the window's thread and goes to finish. thread_ is the shared state: while it is
 * set, the buttons are off, closing is ignored and a second start does nothing.
 */
#include "app/decryption/DecryptionWindowController.h"

#include "ui_DecryptionWindow.h"

#include "app/base/Alerts.h"
#include "app/decryption/Decryption.h"
#include "core/util/LocalizedString.h"
#include "engine/copier/EncryptedCopies.h"
#include "widgets/RootDropView.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>

#include <optional>

namespace vorn::app {

DecryptionWindowController::DecryptionWindowController(const QString& path, QWidget* parent)
    : QWidget(parent, Qt::Window), ui_(new Ui::DecryptionWindow) {
    ui_->setupUi(this);
    setWindowTitle(localizedString("Decryption Tool"));
    // Closing deletes the window, so it must be created with new and not used after it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    ui_->dropView->setCaptionText(localizedString("Encrypted File/Folder"));
    ui_->dropView->setAcceptsFiles(true);
    ui_->dropView->setLocationChecks(&locationChecks_);
    // The path is set before pathChanged is connected, so this change doesn't reach updateButtons,
    // which needs both buttons to exist. The call at the end of the constructor makes up for it.
    if (!path.isEmpty()) ui_->dropView->setPath(QUrl::fromLocalFile(path));
    decryptAs_ =
        ui_->buttons->addButton(localizedString("Decrypt As..."), QDialogButtonBox::ActionRole);
    decrypt_ = ui_->buttons->addButton(localizedString("Decrypt"), QDialogButtonBox::AcceptRole);
    decrypt_->setDefault(true);
    connect(decrypt_, &QPushButton::clicked, this, &DecryptionWindowController::decrypt);
    connect(decryptAs_, &QPushButton::clicked, this, &DecryptionWindowController::decryptAs);
    connect(ui_->dropView, &widgets::RootDropView::pathChanged, this,
            &DecryptionWindowController::updateButtons);
    busy_ = new QProgressBar(this);
    busy_->setRange(0, 0); // no measure of a folder's work is known up front
    busy_->setTextVisible(false);
    busy_->hide();
    // Inserting at the button row's own index pushes the row down, so the bar sits just above it.
    ui_->layout->insertWidget(ui_->layout->indexOf(ui_->buttons), busy_);
    updateButtons();
}

// Defined here because the unique_ptr needs the complete Ui::DecryptionWindow to delete it, and
// the header only declares that type.
DecryptionWindowController::~DecryptionWindowController() = default;

widgets::RootDropView* DecryptionWindowController::dropView() const {
    return ui_->dropView;
}

QLineEdit* DecryptionWindowController::passwordField() const {
    return ui_->passwordField;
}

QString DecryptionWindowController::sourcePath() const {
    const QUrl url = ui_->dropView->path();
    // An item that isn't a local file counts as none, which keeps both buttons disabled.
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

void DecryptionWindowController::updateButtons() {
    const bool hasSource = !sourcePath().isEmpty() && !isDecrypting();
    decrypt_->setEnabled(hasSource);
    decryptAs_->setEnabled(hasSource);
}

Result<QString> DecryptionWindowController::decryptFile(const QString& destination) {
    return decryptItem(sourcePath(), destination, ui_->passwordField->text());
}

void DecryptionWindowController::decrypt() {
    if (sourcePath().isEmpty()) return;
    startDecryption({});
}

void DecryptionWindowController::startDecryption(const QString& destination) {
    if (isDecrypting()) return;
    // Read here because widgets may be used only on the GUI thread; the worker gets copies.
    const QString source = sourcePath(), password = ui_->passwordField->text();
    // Shared by both lambdas, so it lives until the later of them is gone. It starts empty and is
    // filled before the thread finishes, which is why the handler can dereference it.
    auto answer = std::make_shared<std::optional<Result<QString>>>();
    thread_ = QThread::create([answer, source, destination, password] {
        answer->emplace(decryptItem(source, destination, password));
    });
    // With the window as context, the handler runs on the window's thread although the signal
    // comes from the worker.
    connect(thread_, &QThread::finished, this, [this, answer] {
        thread_->deleteLater();
        // Cleared before the two calls below: setBusy would otherwise leave the buttons disabled,
        // and the close() in finish would be ignored by closeEvent.
        thread_ = nullptr;
        setBusy(false);
        finish(**answer);
    });
    // Comes after thread_ is set, since updateButtons reads it through isDecrypting.
    setBusy(true);
    thread_->start();
}

void DecryptionWindowController::setBusy(bool busy) {
    busy_->setVisible(busy);
    ui_->dropView->setEnabled(!busy);
    ui_->passwordField->setEnabled(!busy);
    updateButtons();
}

void DecryptionWindowController::closeEvent(QCloseEvent* event) {
    // The thread writes into the user's folders: the window that reports its end stays.
    if (isDecrypting()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void DecryptionWindowController::decryptAs() {
    const QFileInfo source(sourcePath());
    if (sourcePath().isEmpty()) return;
    QString suggested = source.fileName();
    const QString suffix = QString::fromLatin1(copier::kEncryptedSuffix.data(),
                                               qsizetype(copier::kEncryptedSuffix.size()));
    // "report.pdf.vornencrypted" suggests "report.pdf". A name that is nothing but the suffix is
    // kept whole, so the suggestion doesn't become empty.
    if (suggested.endsWith(suffix) && suggested.size() > suffix.size())
        suggested.chop(suffix.size());
    auto* panel = new QFileDialog(this, localizedString("Decrypt to..."));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowModality(Qt::WindowModal);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setFileMode(QFileDialog::AnyFile);
    // A taken name is refused by the decryption itself: nothing is ever replaced.
    panel->setOption(QFileDialog::DontConfirmOverwrite);
    panel->setLabelText(QFileDialog::Accept, localizedString("Decrypt"));
    panel->setLabelText(QFileDialog::FileName, localizedString("Decrypt to:"));
    panel->setDirectory(source.absolutePath());
    panel->selectFile(suggested);
    // open() returns at once, so the user's choice arrives through this signal.
    connect(panel, &QDialog::finished, this,
            [this, panel](int result) { savePanelDidEnd(panel, result); });
    panel->open();
}

void DecryptionWindowController::savePanelDidEnd(QFileDialog* panel, int result) {
    if (result != QDialog::Accepted) return;
    const QStringList chosen = panel->selectedFiles();
    if (chosen.isEmpty()) return;
    startDecryption(chosen.constFirst());
}

void DecryptionWindowController::finish(const Result<QString>& decrypted) {
    if (decrypted) {
        // On success the window deletes itself after closing, so nothing here may touch it
        // afterwards.
        close();
        return;
    }
    showDecryptionFailedSheet(decrypted.error());
}

void DecryptionWindowController::showDecryptionFailedSheet(const Error& error) {
    const Alert alert{localizedString("Decryption failed"),
                      localizedObjectFormat("Vorn could not decrypt the file: %@",
                                            {decryptionFailureReason(error)}),
                      {localizedString("OK")},
                      QMessageBox::Warning};
    // Ownership leaves the smart pointer because open() returns while the sheet is still showing;
    // the box deletes itself when closed.
    QMessageBox* box = makeAlertBox(alert, this).release();
    box->setObjectName(QStringLiteral("decryptionFailedSheet"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

} // namespace vorn::app
