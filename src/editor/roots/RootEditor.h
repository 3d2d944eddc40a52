#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>

#include <functional>
#include <memory>

class QAbstractButton;

namespace Ui {
class RootEditor;
}

namespace vorn::store {
class ObjectContext;
}

namespace vorn::model {
class Root;
}

namespace vorn::editor {

class DmgRootSettingsView;
class RootListModel;

// The sheet in which the user edits one root of a script: a single folder (with the settings of
// the network volume or disk images it lies on: automount, user name, password), or a list of
// folders synchronised as one. It works in a scratch context of its own over the same store, so
// that nothing changes until OK saves it; the root it ends with is handed over through
// endedWithNewRoot. After Cancel the store holds nothing the editor made, and after OK nothing
// it made and left unused.
class RootEditor : public QDialog {
    Q_OBJECT
public:
    enum Mode { SingleFolder = 1, ListOfFolders = 2 };

    // root: saved in the store of its context. allowLists: the user may make a list.
    RootEditor(model::Root& root, bool allowLists, QWidget* parent = nullptr);
    ~RootEditor() override;

    // Whether the scratch context could be made and the root read into it; when not, the
    // editor ends at once with no root.
    bool isReady() const { return originalInScratch_ != nullptr; }
    // Shows the editor as a sheet on its parent window.
    void beginEditPanel();

    // Where the open panel's choices come from; unset: a folder dialog. An empty path is a
    // cancelled choice.
    void setFolderChooser(std::function<QString()> chooser);

    int currentMode() const { return mode_; }
    model::Root* singleFolderRoot() const { return singleFolderRoot_; }
    model::Root* listRoot() const { return listRoot_; }
    store::ObjectContext& editingContext() const { return *scratch_; }
    QString switchModeButtonTitle() const;

    // --- What the user does ---
    void toggleEditMode();
    void chooseNewSingleFolder();
    // A folder becomes the single folder (dropped on the content area, or chosen).
    void selectFolder(const QString& path);
    void addListItem();
    // Adds the folder to the list unless a row has its path already; whether it was added.
    bool insertPathInList(const QString& path);
    void removeSelectedListItems();
    bool automount() const;
    void setAutomount(bool automount);
    // OK (true) or Cancel.
    void closeEditPanel(bool ok);

    // --- Its parts, for the tests and the well ---
    Ui::RootEditor& ui() const { return *ui_; }
    QList<DmgRootSettingsView*> dmgViews() const;
    // The blocks shown, top first, by object name.
    QStringList shownBlocks() const;

signals:
    // The editing ended: the root to put in place of the edited one, in the edited root's
    // context; nullptr when cancelled or when saving failed.
    void endedWithNewRoot(vorn::model::Root* newRoot);

private:
    void updateEditingSubviews();
    void addEditSubviewsForRoot(model::Root* root);
    void showServerBlock(model::Root& root);
    void showFolderBlock(model::Root& root, bool volume);
    // The icons and texts of the blocks shown, drawn again when a look at a place answers.
    void drawPlaces();
    void serverTextEdited();
    // The root the server fields and automount apply to.
    model::Root* editedRoot() const;
    QList<model::Root*> selectedListRows() const;
    void deleteIfMadeHere(model::Root*& root);
    model::Root* finishEditing();
    void editPanelDidEnd(int result);

    model::Root& originalRoot_;
    bool allowLists_;
    std::unique_ptr<Ui::RootEditor> ui_;
    std::unique_ptr<store::ObjectContext> scratch_;
    model::Root* originalInScratch_ = nullptr;
    int mode_ = SingleFolder;
    model::Root* singleFolderRoot_ = nullptr;
    model::Root* listRoot_ = nullptr;
    bool weCreatedListRoot_ = false;
    std::unique_ptr<RootListModel> listModel_;
    QList<QPointer<DmgRootSettingsView>> dmgViews_;
    model::Root* serverRoot_ = nullptr;
    model::Root* folderRoot_ = nullptr; // the root of the folder block
    bool folderOnVolume_ = false;
    std::function<QString()> folderChooser_;
    bool ended_ = false;
};

} // namespace vorn::editor
