#pragma once

#include "core/util/Result.h"

#include <QObject>
#include <QString>

namespace vorn::app {

class DecryptionWindowController;

// A document of the type "Vorn-Encrypted File": the encrypted item it was opened with (none
// for an untitled one) and the decryption window that shows it. The window owns the document,
// so closing the window ends both.
class EncryptedFileDocument : public QObject {
    Q_OBJECT
public:
    // Makes the document and its window, and shows the window.
    static EncryptedFileDocument* open(const QString& path = {});

    const QString& path() const { return path_; }
    DecryptionWindowController* windowController() const { return window_; }
    // Decrypts the document's item; an empty destination writes it beside the item.
    Result<QString> decryptToFile(const QString& destination, const QString& password) const;

private:
    EncryptedFileDocument(QString path, DecryptionWindowController* window);

    QString path_;
    DecryptionWindowController* window_;
};

} // namespace vorn::app
