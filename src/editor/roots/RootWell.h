#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;

namespace vorn::model {
class Root;
class RunScript;
} // namespace vorn::model

namespace vorn::editor {

class AttributedTextView;

// Where a well's root belongs in its script, so that a root put into a well that shows none
// still lands in its place: one of the script's roots (by order; the master root too when
// `master`), or its archive.
struct RootSlot {
    enum class Kind { Roots, Archive };
    model::RunScript* script = nullptr;
    Kind kind = Kind::Roots;
    double order = 0;
    bool master = false;
};

// A well in a script's settings that shows one root (a source, a destination, a location, the
// archive) and puts another in its place. The settings views make and configure wells and hear
// of every replacement through folderDropped. This base shows the well's name and the root's
// description; the root well of the editor adds drops, the open panel, the root editor and
// encryption.
class RootWell : public QWidget {
    Q_OBJECT
public:
    explicit RootWell(QWidget* parent = nullptr);
    ~RootWell() override;

    QString name() const { return name_; }
    void setName(const QString& name);
    bool promptsWhenUnset() const { return promptsWhenUnset_; }
    void setPromptsWhenUnset(bool prompts);
    bool allowsFolderRoots() const { return allowsFolderRoots_; }
    void setAllowsFolderRoots(bool allows) { allowsFolderRoots_ = allows; }
    bool allowsListRoots() const { return allowsListRoots_; }
    void setAllowsListRoots(bool allows);
    // The stored flag; encryption is offered only for a root that is set.
    void setAllowsEncryption(bool allows);
    bool allowsEncryption() const { return allowsEncryption_ && !unset(); }

    model::Root* representedRoot() const { return root_; }
    // Shows the root (none: nothing chosen) in the slot it fills. Changes nothing in the store.
    void setRepresentedRoot(model::Root* root, const RootSlot& slot = {});
    const RootSlot& slot() const { return slot_; }
    // No root, a bare Root or a list without members.
    bool unset() const;
    bool rootEncrypted() const;

    // The one road by which the well's root changes: the new root takes the old one's order,
    // owners and volumes' run-on-mount flags (a well without a root: its slot's), the old root
    // is deleted, volume UUIDs the script now holds twice are dropped, and folderDropped tells
    // the settings. Nothing happens when the root is the one shown.
    void replaceWithRoot(model::Root* newRoot);
    // The root editor ended with this root (none: cancelled or failed). The well's root and
    // those below it are read again from the store, so that edits saved there show, and the
    // root takes the well's place.
    void rootEditorEnded(model::Root* newRoot);

signals:
    // The well's root was replaced; the new root is already in its owner's place.
    void folderDropped(vorn::model::Root* newRoot);

protected:
    // Shows the represented root and the configuration again.
    virtual void refresh();
    void changeEvent(QEvent* event) override;

private:
    void attachToSlot(model::Root& newRoot) const;

    model::Root* root_ = nullptr;
    RootSlot slot_;
    QString name_;
    bool promptsWhenUnset_ = false;
    bool allowsFolderRoots_ = true;
    bool allowsListRoots_ = false;
    bool allowsEncryption_ = false;
    QPointer<QLabel> caption_;
    QPointer<AttributedTextView> description_;
};

} // namespace vorn::editor
