/*
 * Runs a folder dialog and returns the chosen path, blocking the caller until the dialog closes.
 */
#include "editor/base/FolderChooser.h"

#include <QFileDialog>

namespace vorn::editor {

QString chooseFolder(QWidget* parent) {
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // Hidden is added to the dialog's filter; set alone, it would drop the kinds of entry already
    // shown.
    dialog.setFilter(dialog.filter() | QDir::Hidden);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace vorn::editor
