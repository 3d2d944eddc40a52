#pragma once

#include <QUrl>
#include <QWidget>

class QDragEnterEvent;
class QDropEvent;
class QFileDialog;
class QMimeData;

namespace Ui {
class DropView;
}

namespace vorn::widgets {

// A well that holds one location: a file or folder dropped on it or chosen in an open panel.
// It shows a caption, the location's path, its display name and icon, and frames itself while
// something it would take is dragged over it. Folders are always taken, plain files only when
// acceptsFiles is set. A location taken by a drop or the panel is announced by folderDropped;
// setting it in code announces nothing.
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
    void showAlert(const QString& message, const QString& informative);
    // Shows the path in the room its field has, shortened in the middle.
    void showPathText(const QString& text);
    void elidePathText();

    std::unique_ptr<Ui::DropView> ui_;
    QUrl path_;
    QString pathText_;
    bool acceptsFiles_ = false;
    bool highlighted_ = false;
};

} // namespace vorn::widgets
