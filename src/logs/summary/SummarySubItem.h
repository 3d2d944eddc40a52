#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>

#include <memory>

namespace Ui {
class SummarySubView;
}

class QLabel;
class QTextBrowser;
class QToolButton;

namespace vorn::logs {

class SummaryController;

// One notice of the summary: an icon for its severity, a title, a text that may hold links of
// the application's own scheme, and a close button.
class SummarySubItem : public QWidget {
    Q_OBJECT
public:
    enum Severity { kError = 0, kWarning = 1, kInformation = 2, kSuccess = 3 };

    // The text is rich text (links made by makeVornLink); an empty title or text leaves it out.
    SummarySubItem(SummaryController& parent, int severity, const QString& title,
                   const QString& text);
    ~SummarySubItem() override;

    int severity() const { return severity_; }
    QString title() const;
    QTextBrowser& contentText() const;
    QToolButton& closeButton() const;
    QLabel& icon() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The text takes the height its lines need at its width.
    void fitText();

    std::unique_ptr<Ui::SummarySubView> ui_;
    SummaryController& parent_;
    int severity_;
};

} // namespace vorn::logs
