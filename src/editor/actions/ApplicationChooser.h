#pragma once

#include "editor/actions/DesktopApplications.h"

#include <QDialog>

#include <memory>

namespace Ui {
class ApplicationChooser;
}

namespace vorn::editor {

// The sheet that picks an installed application from the desktop's entries, for a quit action.
class ApplicationChooser : public QDialog {
    Q_OBJECT
public:
    explicit ApplicationChooser(QWidget* parent = nullptr);
    ~ApplicationChooser() override;

    // Reads the installed applications again and selects the one whose processes carry the
    // name, when there is one.
    void populate(const QString& programName);
    const QList<DesktopApplication>& applications() const { return applications_; }
    // The chosen application's program name; empty when none is chosen.
    QString chosenProgramName() const;
    Ui::ApplicationChooser& ui() const { return *ui_; }

private:
    std::unique_ptr<Ui::ApplicationChooser> ui_;
    QList<DesktopApplication> applications_;
};

} // namespace vorn::editor
