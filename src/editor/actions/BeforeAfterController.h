#pragma once

#include <QString>
#include <QWidget>

#include <memory>

class QButtonGroup;

namespace Ui {
class BeforeAfterController;
}

namespace vorn::model {
class Action;
class Script;
} // namespace vorn::model

namespace vorn::store {
class ObjectContext;
}

namespace vorn::widgets {
class FileOrFolderPanel;
}

namespace vorn::editor {

// The simple form of a script's actions: at most one of each kind, switched by check boxes:
// open a file or folder before the run; after it request attention, play a sound, open a file
// or folder, and sleep or shut down.
class BeforeAfterController : public QWidget {
    Q_OBJECT
public:
    explicit BeforeAfterController(store::ObjectContext& context, QWidget* parent = nullptr);
    ~BeforeAfterController() override;

    // Shows the script's actions; nullptr disables every control.
    void setUIforScript(model::Script* script);

    // The first action of the entity in the script's before or after list; none without one.
    model::Action* findBeforeAction(const QString& entity) const;
    model::Action* findAfterAction(const QString& entity) const;

    // The panel the choosers open.
    widgets::FileOrFolderPanel& openPanel() const { return *panel_; }
    Ui::BeforeAfterController& ui() const { return *ui_; }

private:
    void toggleOpenAction(bool after);
    void chooseFile(bool after);
    void panelEnded(int result);
    void bounceIconAction();
    void playSoundAction();
    void choosePlayedSound();
    void powerDownAction(int tag);
    model::Action* findAction(const QString& entity, bool after) const;
    // A new action of the entity, last in its list.
    model::Action* addAction(const QString& entity, bool after);
    // Deletes the action of the before or after list; the list stays numbered 0..n-1.
    void removeAction(model::Action* action, bool after);

    std::unique_ptr<Ui::BeforeAfterController> ui_;
    store::ObjectContext& context_;
    QButtonGroup* powerStatus_;
    widgets::FileOrFolderPanel* panel_;
    model::Script* currScript_ = nullptr; // owned by the context
    QString beforeURL_;
    QString afterURL_;
    bool choosingAfter_ = false;
};

} // namespace vorn::editor
