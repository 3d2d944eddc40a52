#pragma once

#include <QFileDialog>

namespace vorn::widgets {

// An open panel for a file or a folder: a folder opened with a double click is entered, and
// one selected when the user confirms is chosen, as a file would be.
class FileOrFolderPanel : public QFileDialog {
    Q_OBJECT
public:
    using QFileDialog::QFileDialog;

    void accept() override;
};

} // namespace vorn::widgets
