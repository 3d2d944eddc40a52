#pragma once

#include "widgets/LocationChecks.h"

#include <QUrl>
#include <QWidget>

#include <memory>
#include <optional>

class QDragEnterEvent;
class QDropEvent;
class QFileDialog;
class QMimeData;

class QDialog;

namespace Ui {
class DropView;
class NetworkCredentials;
} // namespace Ui

namespace vorn::widgets {

// A well that holds one location: a file or folder dropped on it or chosen in an open panel.
// It shows a caption, the location's path, its display name and icon, and frames itself while
// something it would take is dragged over it. Folders are always taken, plain files only when
// acceptsFiles is set. A location taken by a drop or the panel is announced by folderDropped;
// setting it in code announces nothing.
//
// With location checks, a location the user gives is looked at first: the whole file system
// ("/") as a folder to synchronise brings a warning when scripts may not run as root, and a
// location on a volume mounted from an afp or cifs server opens a sheet that asks whether to
// keep the volume's server address with a user name and password, so that a run can mount it
// again; the location is announced once the sheet is done.
class RootDropView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QUrl path READ path WRITE setPath NOTIFY pathChanged)
    Q_PROPERTY(bool acceptsFiles READ acceptsFiles WRITE setAcceptsFiles)
    Q_PROPERTY(bool highlighted READ highlighted)

public:
    explicit RootDropView(QWidget* parent = nullptr);
    ~RootDropView() override;

    void setCaptionText(const QString& caption);
    QString captionText() const;
    // Setting it forgets the location, since it may no longer be one the view takes.
    bool acceptsFiles() const { return acceptsFiles_; }
    void setAcceptsFiles(bool accepts);

    // The location: a file URL, a server URL, or empty.
    QUrl path() const { return path_; }
    void setPath(const QUrl& path);
    // Forgets the location and shows the drop prompt.
    void reset();

    // The texts shown, for the window that hosts the view and for tests.
    QString pathText() const;
    QString nameText() const;
    // Whether the drop frame is drawn.
    bool highlighted() const { return highlighted_; }

    // Whether the view takes this local path: a folder (links followed), or any existing file
    // when files are accepted.
    bool takesPath(const QString& localPath) const;

    // Not owned; it must outlive the view or be unset first. Without checks a location is taken
    // as it is.
    void setLocationChecks(const LocationChecks* checks) { checks_ = checks; }
    // The sheet that asks for a network volume's credentials; null until first needed.
    QDialog* networkPanel() const { return networkPanel_; }

public slots:
    // Opens the panel to choose the location, as a sheet on the view's window.
    void chooseFolder();
    // A location the user gave: it is taken and announced.
    void parseURL(const QUrl& url);

signals:
    void pathChanged(const QUrl& path);
    // The user dropped or chose a location.
    void folderDropped();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The first dropped local path when the drag can be taken (empty otherwise), and the
    // action to take it with.
    QString droppedPath(const QMimeData* data) const;
    static Qt::DropAction dropActionFor(Qt::DropActions offered);
    void setHighlighted(bool highlighted);
    void setIconFromPath(const QString& localPath);
    void panelEnded(QFileDialog* panel, int result);
    void showAlert(const QString& message, const QString& informative,
                   Qt::WindowModality modality = Qt::WindowModal);
    // The credentials sheet for the location just taken, on the volume mounted from baseURL_.
    void beginNetworkPanel();
    void changeNetworkSaveType();
    // OK: the sheet ends, unless credentials are to be kept and one of them is missing.
    void closeNetworkEditSheet();
    void networkSheetDidEnd();
    bool storesCredentials() const;
    // Shows the path in the room its field has, shortened in the middle.
    void showPathText(const QString& text);
    void elidePathText();

    std::unique_ptr<Ui::DropView> ui_;
    const LocationChecks* checks_ = nullptr;
    QDialog* networkPanel_ = nullptr;
    std::unique_ptr<Ui::NetworkCredentials> network_;
    std::optional<LocationChecks::NetworkVolume> baseURL_;
    QUrl path_;
    QString pathText_;
    bool acceptsFiles_ = false;
    bool highlighted_ = false;
};

} // namespace vorn::widgets
