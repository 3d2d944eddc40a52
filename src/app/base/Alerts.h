#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <memory>

namespace vorn::app {

// A modal question or notice: a title in bold, an explaining text and its buttons, the first
// being the default. An empty title leaves the text alone.
struct Alert {
    QString title;
    QString text;
    QStringList buttons;
    QMessageBox::Icon icon = QMessageBox::Warning;
};

// Puts alerts before the user. The application shows message boxes; tests answer in their stead.
class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    // The index of the button chosen; closing the box chooses the last one.
    virtual int present(const Alert& alert) = 0;
};

class MessageBoxAlerts : public AlertPresenter {
public:
    int present(const Alert& alert) override;
};

// The message box that shows an alert, its first button the default.
std::unique_ptr<QMessageBox> makeAlertBox(const Alert& alert, QWidget* parent = nullptr);

} // namespace vorn::app
