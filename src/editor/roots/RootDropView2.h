#pragma once

#include "core/store/ObjectContext.h"
#include "editor/roots/RootEditor.h"
#include "editor/roots/RootWell.h"
#include "widgets/HighlightHost.h"
#include "widgets/HoverButton.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace Ui {
class RootDropView2;
}

namespace vorn::app {
class AppShell;
}

namespace vorn::widgets {
class CornerHighlightView;
}

namespace vorn::editor {

class EncryptionController;

// Whether a root chain carries settings the user must see before it is used (automount, user
// name, password): a network volume, a folder that holds roots, or a root whose contained root
// holds roots (a disk image inside a volume).
bool chainNeedsRootEditor(const model::Root& root);

// The root well of the settings: shows its root in one of four faces ("Set", "Unset",
// "Prompt", "Simple"), takes a dropped or chosen folder in its place, opens the root editor on
// it, starts a new list of folders and switches the encryption of its root. A drop is taken
// with the link action when the source offers it, else with copy, never with move.
class RootDropView2 : public RootWell,
                      public widgets::HighlightHost,
                      public widgets::HoverButtonDelegate {
    Q_OBJECT
public:
    explicit RootDropView2(app::AppShell& shell, QWidget* parent = nullptr);
    ~RootDropView2() override;

    // Asks for the password before a root is first encrypted; none: encryption waits for one.
    void setEncryptionController(EncryptionController* controller);
    // Where the open panel's choices come from; unset: a folder dialog.
    void setFolderChooser(std::function<QString()> chooser);

    QString selectedTabIdentifier() const;
    bool displayingPrompt() const { return selectedTabIdentifier() == QLatin1String("Prompt"); }
    widgets::CornerHighlightView& cornerView() const { return *cornerView_; }
    Ui::RootDropView2& ui() const { return *ui_; }
    // The root editor now open from this well, if any.
    RootEditor* activeEditor() const { return editor_; }

    // --- What the user does ---
    void chooseNewFolder();
    void editNewList();
    void openEditPanel();
    // The encryption button: with a controller, switches only once the user confirmed what the
    // next run does (see EncryptionController::askToSwitch).
    void toggleEncryption();
    // Switches at once (asking only for a missing password).
    void setRootEncrypted(bool encrypted);
    // A dropped root: through the root editor when its chain needs it, else straight in place.
    void userReplaceRoot(model::Root* newRoot);

    bool isHostEnabled() const override { return isEnabled(); }
    void mouseHoverOnButton(QAbstractButton* button) override;
    void mouseHoverOffButton(QAbstractButton* button) override;

protected:
    void refresh() override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QString acceptedFolder(QDropEvent* event) const;
    void openEditorOn(model::Root& root);
    void editorEnded(model::Root* newRoot);
    void titleButton(QAbstractButton& button, const QString& title, bool hover);
    // How the encryption button shows the root's encryption, an archive's as it holds it.
    struct EncryptionLook {
        QString title;
        QString toolTip;
        bool locked = false;
        bool switchable = true;
    };
    EncryptionLook encryptionLook() const;
    void showEncryption();
    // Shows the encryption again whenever the root's store changes.
    void watchContextOf(model::Root* root);

    app::AppShell& shell_;
    std::unique_ptr<Ui::RootDropView2> ui_;
    widgets::CornerHighlightView* cornerView_ = nullptr;
    // The controller (an EncryptionController), watched so that a well never calls one gone.
    QPointer<QObject> encryption_;
    QPointer<RootEditor> editor_;
    QPointer<store::ObjectContext> watchedContext_;
    // A dropped chain the editor shows before it takes the well's place.
    model::Root* pendingDrop_ = nullptr;
    std::function<QString()> folderChooser_;
    bool cursorPushed_ = false;
};

} // namespace vorn::editor
