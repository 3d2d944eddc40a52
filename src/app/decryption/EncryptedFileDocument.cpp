/*
 * Ties an encrypted item's path to the window that decrypts it. The window is made first because
 * it becomes the document's parent; it deletes itself on closing and takes the document along, so
 * pointers to either end there.
 */
#include "app/decryption/EncryptedFileDocument.h"

#include "app/decryption/Decryption.h"
#include "app/decryption/DecryptionWindowController.h"

namespace vorn::app {

EncryptedFileDocument::EncryptedFileDocument(QString path, DecryptionWindowController* window)
    : QObject(window), path_(std::move(path)), window_(window) {}

EncryptedFileDocument* EncryptedFileDocument::open(const QString& path) {
    auto* window = new DecryptionWindowController(path);
    auto* document = new EncryptedFileDocument(path, window);
    window->show();
    window->raise();
    window->activateWindow();
    return document;
}

Result<QString> EncryptedFileDocument::decryptToFile(const QString& destination,
                                                     const QString& password) const {
    // Uses the path given at opening, even if the window's well now holds another item, and blocks
    // until done.
    return decryptItem(path_, destination, password);
}

} // namespace vorn::app
