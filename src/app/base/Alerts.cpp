#include "app/base/Alerts.h"

#include <QCoreApplication>
#include <QPushButton>

namespace vorn::app {

namespace {

constexpr int kLongestUnbrokenRun = 24;

// The text with a zero-width space after every so many characters of a long run without a
// space: a long name then wraps at the box's edge, where the box's size would be reckoned for
// a run it can't break and the name cut off.
QString breakable(const QString& text) {
    QString shown;
    shown.reserve(text.size() + text.size() / kLongestUnbrokenRun);
    int run = 0;
    for (const QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        shown += c;
        if (run == kLongestUnbrokenRun) {
            shown += QChar(0x200B);
            run = 0;
        }
    }
    return shown;
}

} // namespace

std::unique_ptr<QMessageBox> makeAlertBox(const Alert& alert, QWidget* parent) {
    auto box = std::make_unique<QMessageBox>(parent);
    box->setIcon(alert.icon);
    box->setWindowTitle(QCoreApplication::applicationName());
    if (alert.title.isEmpty()) {
        box->setText(breakable(alert.text));
    } else {
        box->setText(QStringLiteral("<b>%1</b>").arg(breakable(alert.title).toHtmlEscaped()));
        box->setInformativeText(breakable(alert.text));
    }
    for (qsizetype i = 0; i < alert.buttons.size(); ++i) {
        // Every button answers with its index, so the order of the list is the meaning.
        QPushButton* button = box->addButton(alert.buttons.at(i), QMessageBox::AcceptRole);
        button->setProperty("alertIndex", int(i));
        if (i == 0) box->setDefaultButton(button);
        // Escape and closing the box choose the last button: "Quit" or "Cancel" where offered.
        if (i == alert.buttons.size() - 1) box->setEscapeButton(button);
    }
    return box;
}

int MessageBoxAlerts::present(const Alert& alert) {
    const std::unique_ptr<QMessageBox> box = makeAlertBox(alert);
    box->exec();
    const QAbstractButton* clicked = box->clickedButton();
    return clicked ? clicked->property("alertIndex").toInt() : int(alert.buttons.size()) - 1;
}

} // namespace vorn::app
