/*
 * Shows an HTML document in a window of its own and sends clicked links to the browser. One window
 * can serve many calls of showDocument, each replacing the title and text.
 */
#include "app/updates/TextDocumentWindow.h"

#include "ui_TextDocumentWindow.h"

#include "app/base/BrowserOpening.h"
#include "app/base/StandardKeys.h"
#include "app/base/WindowPlacement.h"
#include "core/util/Log.h"

#include <QFile>

namespace vorn::app {

TextDocumentWindow::TextDocumentWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), ui_(std::make_unique<Ui::TextDocumentWindow>()) {
    ui_->setupUi(this);
    closeWithStandardKeys(*this);
    connect(ui_->textView, &QTextBrowser::anchorClicked, this,
            [](const QUrl& link) { openInBrowser(link); });
}

// Defined here, where the generated Ui class is complete, as the unique_ptr needs for deleting it.
TextDocumentWindow::~TextDocumentWindow() = default;

QTextBrowser& TextDocumentWindow::textView() const {
    return *ui_->textView;
}

void TextDocumentWindow::showDocument(const QString& title, const QString& documentPath) {
    setWindowTitle(title);
    // A window already on screen stays where the user has put it.
    if (!isVisible()) centerOnScreen(*this);
    bringToFront(*this);
    QFile document(documentPath);
    // When the file can't be opened, the text view is left as it was and the reason is logged.
    if (!document.open(QIODevice::ReadOnly)) {
        logMessage(
            QStringLiteral("Couldn't read %1: %2").arg(documentPath, document.errorString()));
        return;
    }
    ui_->textView->setHtml(QString::fromUtf8(document.readAll()));
}

} // namespace vorn::app
