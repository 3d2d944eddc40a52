#pragma once

#include <QString>
#include <QWidget>

#include <memory>

class QTextBrowser;

namespace Ui {
class TextDocumentWindow;
}

namespace vorn::app {

// A window that shows one of the application's documents (the licence, the acknowledgments).
// Its links open in the browser.
class TextDocumentWindow : public QWidget {
    Q_OBJECT
public:
    explicit TextDocumentWindow(QWidget* parent = nullptr);
    ~TextDocumentWindow() override;

    QTextBrowser& textView() const;
    // Titles the window, centres it on its screen unless it is already shown, brings it to the
    // front and loads the document afresh (an HTML file, from the resources or the disk).
    void showDocument(const QString& title, const QString& documentPath);

private:
    std::unique_ptr<Ui::TextDocumentWindow> ui_;
};

} // namespace vorn::app
