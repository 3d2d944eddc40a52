/*
 * Lists the installed applications in a dialog and answers the program name of the one picked.
 * Call populate before showing it, since the list is filled there and not in the constructor.
 */
#include "editor/actions/ApplicationChooser.h"

#include "ui_ApplicationChooser.h"

#include <QFileInfo>

namespace vorn::editor {

ApplicationChooser::ApplicationChooser(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::ApplicationChooser>()) {
    ui_->setupUi(this);
    setWindowModality(Qt::WindowModal);
    connect(ui_->applications, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(ui_->buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui_->buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

ApplicationChooser::~ApplicationChooser() = default;

// Row n of the list must stay applications_[n], because chosenProgramName looks the choice up by
// row.
void ApplicationChooser::populate(const QString& programName) {
    applications_ = installedApplications(desktopApplicationFolders());
    ui_->applications->clear();
    for (const DesktopApplication& application : std::as_const(applications_)) {
        // An icon entry may be an absolute file path or a name to look up in the icon theme.
        const QIcon icon = QFileInfo(application.iconName).isAbsolute()
                               ? QIcon(application.iconName)
                               : QIcon::fromTheme(application.iconName);
        auto* item = new QListWidgetItem(icon, application.name, ui_->applications);
        item->setToolTip(application.programName);
        if (application.programName == programName) ui_->applications->setCurrentItem(item);
    }
}

QString ApplicationChooser::chosenProgramName() const {
    // The row is -1 when nothing is current, which gives an empty name.
    const int row = ui_->applications->currentRow();
    return row >= 0 && row < applications_.size() ? applications_[row].programName : QString();
}

} // namespace vorn::editor
