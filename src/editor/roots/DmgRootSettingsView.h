#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class DmgRootSettings;
}

namespace vorn::model {
class Root;
}

namespace vorn::editor {

// The settings of one disk image in the root editor: its name, where the image lies, whether it
// is mounted automatically and, when it is, its password (kept scrambled in the root).
class DmgRootSettingsView : public QWidget {
    Q_OBJECT
public:
    // root: the DiskImageRoot in the editor's context; location: where the image file lies.
    DmgRootSettingsView(model::Root& root, const QString& location, QWidget* parent = nullptr);
    ~DmgRootSettingsView() override;

    model::Root& root() const { return root_; }
    Ui::DmgRootSettings& ui() const { return *ui_; }

private:
    void changeDmgSaveType(bool automount);
    void passwordEdited(const QString& text);

    model::Root& root_;
    std::unique_ptr<Ui::DmgRootSettings> ui_;
};

} // namespace vorn::editor
