#include "app/base/Alerts.h"

#include <QCoreApplication>
#include <QPushButton>

namespace vorn::app {

std::unique_ptr<QMessageBox> makeAlertBox(const Alert& alert, QWidget* parent) {
    auto box = std::make_unique<QMessageBox>(parent);
    box->setIcon(alert.icon);
    box->setWindowTitle(QCoreApplication::applicationName());
    if (alert.title.isEmpty()) {
        box->setText(alert.text);
    } else {
        box->setText(QStringLiteral("<b>%1</b>").arg(alert.title.toHtmlEscaped()));
        box->setInformativeText(alert.text);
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
