#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class SecurityPrefsPane;
}

namespace vorn::app {

// The Security pane: whether this user, or every user, may run scripts as any user (root
// included). The boxes show what the auth file holds; a click asks the engine, as root through
// the administrator's prompt, to change the file, and once it has ended the boxes show the file
// again, whatever the prompt's answer was; a change that didn't happen says why below them.
class SecurityPrefsPane : public QWidget {
    Q_OBJECT
public:
    explicit SecurityPrefsPane(QWidget* parent = nullptr);
    ~SecurityPrefsPane() override;

    // Sets both boxes from the auth file.
    void readAuthFile();
    bool isChanging() const { return changing_; }

signals:
    // A change asked for by a click has ended and the boxes show the file again.
    void changeFinished();

private:
    void change(const QStringList& engineArguments);

    std::unique_ptr<Ui::SecurityPrefsPane> ui_;
    QString loginName_;
    bool changing_ = false;
};

} // namespace vorn::app
