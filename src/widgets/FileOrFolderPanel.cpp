/*
 * Closes the panel directly on one selected folder, which QFileDialog's own accept would enter in
 * file modes.
 */
#include "widgets/FileOrFolderPanel.h"

#include <QFileInfo>

namespace vorn::widgets {

void FileOrFolderPanel::accept() {
    const QStringList selected = selectedFiles();
    if (selected.size() == 1 && QFileInfo(selected.constFirst()).isDir()) {
        QDialog::accept();
        return;
    }
    QFileDialog::accept();
}

} // namespace vorn::widgets
