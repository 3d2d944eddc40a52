#include "widgets/RootDropView.h"

#include "ui_DropView.h"
#include "widgets/FileOrFolderPanel.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QStyle>
#include <QTimer>

namespace vorn::widgets {

namespace {
constexpr int kIconSize = 32;
} // namespace

RootDropView::RootDropView(QWidget* parent) : QWidget(parent), ui_(new Ui::DropView) {
    ui_->setupUi(this);
    setAcceptDrops(true);
    QFont bold = ui_->fileName->font();
    bold.setBold(true);
    ui_->fileName->setFont(bold);
    ui_->filePath->installEventFilter(this);
    connect(ui_->iconButton, &QToolButton::clicked, this, &RootDropView::chooseFolder);
    reset();
}

RootDropView::~RootDropView() = default;

void RootDropView::setCaptionText(const QString& caption) {
    ui_->caption->setText(caption);
    ui_->caption->setVisible(!caption.isEmpty());
}

QString RootDropView::captionText() const {
    return ui_->caption->text();
}

void RootDropView::setAcceptsFiles(bool accepts) {
    acceptsFiles_ = accepts;
    reset();
}

void RootDropView::reset() {
    const bool changed = !path_.isEmpty();
    path_.clear();
    showPathText({});
    ui_->fileName->setText(acceptsFiles_ ? tr("Drop file/folder here") : tr("Drop folder here"));
    setIconFromPath({});
    if (changed) emit pathChanged(path_);
}

void RootDropView::setPath(const QUrl& path) {
    if (path.isEmpty() || path.path().isEmpty()) {
        reset();
        return;
    }
    path_ = path;
    QString shown;
    QString itemPath;
    if (path.isLocalFile()) {
        itemPath = path.toLocalFile();
        shown = itemPath;
    } else {
        itemPath = path.path(QUrl::FullyDecoded);
        QString relative = itemPath;
        while (relative.startsWith(QLatin1Char('/')))
            relative.remove(0, 1);
        shown = path.host() + QLatin1Char('/') + relative;
    }
    showPathText(shown);
    const QString name = QFileInfo(itemPath).fileName();
    ui_->fileName->setText(name.isEmpty() ? itemPath : name);
    setIconFromPath(itemPath);
    emit pathChanged(path_);
}

QString RootDropView::pathText() const {
    return pathText_;
}

void RootDropView::showPathText(const QString& text) {
    pathText_ = text;
    ui_->filePath->setToolTip(text);
    elidePathText();
}

void RootDropView::elidePathText() {
    const int room = ui_->filePath->contentsRect().width();
    ui_->filePath->setText(room > 0 ? ui_->filePath->fontMetrics().elidedText(
                                          pathText_, Qt::ElideMiddle, room)
                                    : pathText_);
}

bool RootDropView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_->filePath && event->type() == QEvent::Resize) elidePathText();
    return QWidget::eventFilter(watched, event);
}

QString RootDropView::nameText() const {
    return ui_->fileName->text();
}

void RootDropView::setIconFromPath(const QString& localPath) {
    QIcon icon;
    if (localPath.isEmpty()) {
        icon = QIcon::fromTheme(QStringLiteral("image-missing"),
                                style()->standardIcon(QStyle::SP_MessageBoxQuestion));
    } else {
        const QFileIconProvider icons;
        const QFileInfo info(localPath);
        icon = info.exists() ? icons.icon(info) : icons.icon(QAbstractFileIconProvider::Folder);
    }
    ui_->iconButton->setIcon(QIcon(icon.pixmap(kIconSize, kIconSize)));
}

bool RootDropView::takesPath(const QString& localPath) const {
    const QFileInfo info(localPath);
    return info.isDir() || (acceptsFiles_ && info.exists());
}

QString RootDropView::droppedPath(const QMimeData* data) const {
    if (!data || !data->hasUrls()) return {};
    const QList<QUrl> urls = data->urls();
    if (urls.isEmpty() || !urls.constFirst().isLocalFile()) return {};
    const QString path = urls.constFirst().toLocalFile();
    return takesPath(path) ? path : QString();
}

Qt::DropAction RootDropView::dropActionFor(Qt::DropActions offered) {
    // A link or a copy leaves the item where it is; a source that offers only a move may delete
    // what it thinks it moved.
    if (offered & Qt::LinkAction) return Qt::LinkAction;
    if (offered & Qt::CopyAction) return Qt::CopyAction;
    return Qt::IgnoreAction;
}

void RootDropView::dragEnterEvent(QDragEnterEvent* event) {
    const Qt::DropAction action = dropActionFor(event->possibleActions());
    if (!isEnabled() || action == Qt::IgnoreAction || droppedPath(event->mimeData()).isEmpty()) {
        setHighlighted(false);
        event->ignore();
        return;
    }
    setHighlighted(true);
    event->setDropAction(action);
    event->accept();
}

void RootDropView::dragMoveEvent(QDragMoveEvent* event) {
    const Qt::DropAction action = dropActionFor(event->possibleActions());
    if (!highlighted_ || action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void RootDropView::dragLeaveEvent(QDragLeaveEvent* event) {
    setHighlighted(false);
    event->accept();
}

void RootDropView::dropEvent(QDropEvent* event) {
    setHighlighted(false);
    const Qt::DropAction action = dropActionFor(event->possibleActions());
    if (!isEnabled() || action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    // What was dragged may have changed since it entered the view.
    const QString path = droppedPath(event->mimeData());
    if (path.isEmpty()) {
        event->ignore();
        showAlert(tr("Drop failed"),
                  tr("The file/folder selection could not be completed because the drop "
                     "failed."));
        return;
    }
    event->setDropAction(action);
    event->accept();
    parseURL(QUrl::fromLocalFile(path));
}

void RootDropView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange && !isEnabled()) setHighlighted(false);
    QWidget::changeEvent(event);
}

void RootDropView::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    ui_->box->setFrameShape(highlighted ? QFrame::Panel : QFrame::NoFrame);
}

void RootDropView::chooseFolder() {
    QFileDialog* panel = acceptsFiles_ ? new FileOrFolderPanel(window()) : new QFileDialog(window());
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowModality(Qt::WindowModal);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setLabelText(QFileDialog::Accept, tr("Choose"));
    panel->setFileMode(acceptsFiles_ ? QFileDialog::ExistingFile : QFileDialog::Directory);
    if (path_.isLocalFile()) {
        const QFileInfo current(path_.toLocalFile());
        panel->setDirectory(current.isDir() ? current.absoluteFilePath() : current.absolutePath());
        if (!current.isDir()) panel->selectFile(current.fileName());
    }
    connect(panel, &QDialog::finished, this, [this, panel](int result) { panelEnded(panel, result); });
    panel->open();
}

void RootDropView::panelEnded(QFileDialog* panel, int result) {
    if (result != QDialog::Accepted) return;
    const QList<QUrl> chosen = panel->selectedUrls();
    const QUrl url = chosen.isEmpty() ? QUrl() : chosen.constLast();
    // The panel is closing: what follows waits for the next turn of the event loop.
    if (url.isLocalFile() && QFileInfo::exists(url.toLocalFile())) {
        setPath(url);
        QTimer::singleShot(0, this, [this, url] { parseURL(url); });
        return;
    }
    QTimer::singleShot(0, this, [this] {
        showAlert(tr("Filesystem error"), tr("Vorn couldn't obtain a reference to the specified "
                                             "path due to a filesystem error."));
    });
}

void RootDropView::parseURL(const QUrl& url) {
    setPath(url);
    emit folderDropped();
}

void RootDropView::showAlert(const QString& message, const QString& informative) {
    auto* alert = new QMessageBox(QMessageBox::Warning, message, message, QMessageBox::Ok, window());
    alert->setObjectName(QStringLiteral("RootDropViewAlert"));
    alert->setInformativeText(informative);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->open();
}

} // namespace vorn::widgets
