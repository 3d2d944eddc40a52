#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class MailActionSheet;
}

namespace vorn::app {
class AlertPresenter;
}

namespace vorn::store {
class ManagedObject;
}

namespace vorn::editor {

// The sheet of a mail-the-log action: sender, recipient, server, the optional login and whether
// to mail only runs with problems. The password is shown as dots and stored as typed.
class MailActionSheet : public QDialog {
    Q_OBJECT
public:
    MailActionSheet(app::AlertPresenter& alerts, QWidget* parent = nullptr);
    ~MailActionSheet() override;

    void showAction(const store::ManagedObject& action);
    void writeAction(store::ManagedObject& action) const;
    Ui::MailActionSheet& ui() const { return *ui_; }

    // OK needs the sender, recipient and server, and with a login both its fields; else an alert
    // says what is missing and the sheet stays.
    void accept() override;

private:
    void changeUseSMTPAuth();

    std::unique_ptr<Ui::MailActionSheet> ui_;
    app::AlertPresenter& alerts_;
};

} // namespace vorn::editor
