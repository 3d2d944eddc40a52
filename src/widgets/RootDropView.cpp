/*
 * Turns a drop or a panel choice into one held location and reports it to the host. Both routes
 * end in parseURL(), which looks up the volume behind the path, stores the location through
 * setPath() and either emits folderDropped() at once or leaves that to the credentials sheet.
 * baseURL_ carries the volume from parseURL() to networkSheetDidEnd(), which consumes it and may
 * swap the local path for a server URL. Alerts, panel and sheet open without blocking, so the work
 * goes on in signal handlers.
 */
#include "widgets/RootDropView.h"

#include "ui_DropView.h"
#include "ui_NetworkCredentials.h"
#include "widgets/FileOrFolderPanel.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QRadioButton>
#include <QStyle>
#include <QTimer>

#include <utility>

namespace vorn::widgets {

namespace {

constexpr int kIconSize = 32;

// Volumes mounted from these servers can be mounted again by a run with a user name and
// password; "smb" is how this system names a cifs server.
bool takesCredentials(const QUrl& server) {
    // QUrl keeps schemes in lower case, so exact comparisons are enough.
    const QString scheme = server.scheme();
    return scheme == QLatin1String("afp") || scheme == QLatin1String("cifs") ||
           scheme == QLatin1String("smb");
}

// The path of a location inside a volume, for a server that knows the volume as the share:
// "share/inner/folder". None when the server's address names no single share or the location
// lies outside the volume: neither can happen for a volume the system reported, so each is an
// internal inconsistency with a place of its own.
struct SharePath {
    QString path;
    // Null means that path is valid; otherwise it points to a string literal, so there is nothing
    // to free.
    const char* failure = nullptr;
};

SharePath sharePath(const QUrl& server, const QString& mountPath, const QString& localPath) {
    const QStringList share = server.path(QUrl::FullyDecoded).split(u'/', Qt::SkipEmptyParts);
    if (share.size() != 1) return {{}, "391A03C8-A6D3-4C77-B416-FAEA160099EE"};
    // Links are resolved first, so a link that leads out of the volume is judged by its target.
    // The result is empty for an item that does not exist, and then the path is used as given.
    const QString canonical = QFileInfo(localPath).canonicalFilePath();
    const QString relative =
        QDir(mountPath).relativeFilePath(canonical.isEmpty() ? localPath : canonical);
    // "/mnt/other" against "/mnt/share" gives "../other" and is refused. Testing for "../" with
    // its slash lets a folder whose name merely starts with two dots through.
    if (relative == QLatin1String("..") || relative.startsWith(QLatin1String("../")) ||
        QDir::isAbsolutePath(relative))
        return {{}, "DAFC2048-9C6F-4B0E-A210-40810B9752FB"};
    return {relative == QLatin1String(".") ? share.front() : share.front() + u'/' + relative};
}

} // namespace

RootDropView::RootDropView(QWidget* parent) : QWidget(parent), ui_(new Ui::DropView) {
    ui_->setupUi(this);
    setAcceptDrops(true);
    QFont bold = ui_->fileName->font();
    bold.setBold(true);
    ui_->fileName->setFont(bold);
    // The path label's width changes with the layout, so its resizes are watched to shorten the
    // text again.
    ui_->filePath->installEventFilter(this);
    connect(ui_->iconButton, &QToolButton::clicked, this, &RootDropView::chooseFolder);
    // Fills in the prompt and the icon; pathChanged() is not emitted, as no location was held yet.
    reset();
}

// Defined here, where the Ui classes are complete: the header only declares them, and unique_ptr
// needs the full type to delete them.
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
    // Noted before clearing, so that resetting an empty view does not emit pathChanged().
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
    // fileName() is empty for "/" and for a path ending in a slash; the whole path then stands in
    // for the name.
    ui_->fileName->setText(name.isEmpty() ? itemPath : name);
    setIconFromPath(itemPath);
    emit pathChanged(path_);
}

QString RootDropView::pathText() const {
    return pathText_;
}

void RootDropView::showPathText(const QString& text) {
    // The full text is kept apart from the label, which may hold only a shortened form; every new
    // elision starts from this one.
    pathText_ = text;
    ui_->filePath->setToolTip(text);
    elidePathText();
}

void RootDropView::elidePathText() {
    const int room = ui_->filePath->contentsRect().width();
    // Without any width yet, the text goes in whole; the label's next resize event shortens it.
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
        // A path not found on this machine, as a server's path usually is, gets the plain folder
        // icon.
        icon = info.exists() ? icons.icon(info) : icons.icon(QAbstractFileIconProvider::Folder);
    }
    ui_->iconButton->setIcon(QIcon(icon.pixmap(kIconSize, kIconSize)));
}

bool RootDropView::takesPath(const QString& localPath) const {
    const QFileInfo info(localPath);
    // Both tests follow links, so a broken link is refused even when files are accepted.
    return info.isDir() || (acceptsFiles_ && info.exists());
}

QString RootDropView::droppedPath(const QMimeData* data) const {
    if (!data || !data->hasUrls()) return {};
    const QList<QUrl> urls = data->urls();
    // Only the first URL counts: further items are ignored, and a remote first item refuses the
    // drag even if local ones follow.
    if (urls.isEmpty() || !urls.constFirst().isLocalFile()) return {};
    const QString path = urls.constFirst().toLocalFile();
    return takesPath(path) ? path : QString();
}

Qt::DropAction RootDropView::dropActionFor(Qt::DropActions offered) {
    // A link or a copy leaves the item where it is; a source that offers only a move may delete
    // what it thinks it moved.
    if (offered & Qt::LinkAction) return Qt::LinkAction;
    // An offer of copy and move is taken as a copy; move alone falls through and is refused.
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
    // The action is set explicitly because the source may propose a move even when it also offers
    // a link or a copy.
    event->setDropAction(action);
    event->accept();
}

void RootDropView::dragMoveEvent(QDragMoveEvent* event) {
    const Qt::DropAction action = dropActionFor(event->possibleActions());
    // highlighted_ also records that dragEnterEvent() took this drag, which spares a look at the
    // file system on every mouse move.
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
    // A drop is not followed by a leave event, so the frame has to be removed here, before any of
    // the early returns.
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
    // The event is already answered at this point; alerts and the sheet opened from here do not
    // hold up the drag source.
    parseURL(QUrl::fromLocalFile(path));
}

void RootDropView::changeEvent(QEvent* event) {
    // Disabling the view during a drag removes the frame and, through highlighted_, makes
    // dragMoveEvent() refuse the rest of that drag.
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
    // Starts the panel at the current location: inside a folder, or in a file's parent with the
    // file selected. An empty or server location leaves the panel's own starting folder.
    if (path_.isLocalFile()) {
        const QFileInfo current(path_.toLocalFile());
        panel->setDirectory(current.isDir() ? current.absoluteFilePath() : current.absolutePath());
        if (!current.isDir()) panel->selectFile(current.fileName());
    }
    connect(panel, &QDialog::finished, this, [this, panel](int result) { panelEnded(panel, result); });
    panel->open();
}

void RootDropView::panelEnded(QFileDialog* panel, int result) {
    // Cancelling leaves the held location as it was.
    if (result != QDialog::Accepted) return;
    const QList<QUrl> chosen = panel->selectedUrls();
    const QUrl url = chosen.isEmpty() ? QUrl() : chosen.constLast();
    // The panel is closing: what follows waits for the next turn of the event loop.
    if (url.isLocalFile() && QFileInfo::exists(url.toLocalFile())) {
        // The choice shows at once, while the checks and folderDropped() wait for parseURL(). The
        // timer has this view as its context, so it does not fire once the view is destroyed.
        setPath(url);
        QTimer::singleShot(0, this, [this, url] { parseURL(url); });
        return;
    }
    QTimer::singleShot(0, this, [this] {
        showAlert(tr("Filesystem error"), tr("Vorn couldn't obtain a reference to the specified "
                                             "path due to a filesystem error."));
    });
}

// The root warning does not stop anything: the alert returns immediately and the location is still
// taken. cleanPath() makes spellings such as "/usr/.." count as "/".
void RootDropView::parseURL(const QUrl& url) {
    if (checks_ && !acceptsFiles_ && url.isLocalFile() &&
        QDir::cleanPath(url.toLocalFile()) == QLatin1String("/") && !checks_->mayRunAsRoot())
        showAlert(tr("Synchronization must run as root"),
                  tr("In order to successfully operate on the entire boot volume, Vorn must be "
                     "run as root. You can enable this option in the Security Preferences."),
                  Qt::ApplicationModal);
    // Assigned on each call, so a volume left from an earlier location cannot be applied to this
    // one.
    baseURL_ = checks_ && url.isLocalFile() ? checks_->networkVolumeFor(url.toLocalFile())
                                            : std::nullopt;
    setPath(url);
    // folderDropped() is held back here and comes from networkSheetDidEnd(), so listeners see the
    // final location.
    if (baseURL_ && takesCredentials(baseURL_->serverURL)) {
        beginNetworkPanel();
        return;
    }
    emit folderDropped();
}

void RootDropView::beginNetworkPanel() {
    // The sheet is built once and reused, which also keeps its signals connected only once.
    if (!networkPanel_) {
        networkPanel_ = new QDialog(window());
        network_ = std::make_unique<Ui::NetworkCredentials>();
        network_->setupUi(networkPanel_);
        networkPanel_->setWindowModality(Qt::WindowModal);
        connect(network_->store, &QRadioButton::toggled, this,
                &RootDropView::changeNetworkSaveType);
        connect(network_->buttons, &QDialogButtonBox::accepted, this,
                &RootDropView::closeNetworkEditSheet);
        // Closed by the window manager or Escape, the sheet keeps the plain location.
        connect(networkPanel_, &QDialog::rejected, this, [this] {
            network_->dontStore->setChecked(true);
            networkSheetDidEnd();
        });
    }
    // A reused sheet starts without credentials. The handler is called directly as well, because
    // toggled() is not emitted when the store button was already off.
    network_->dontStore->setChecked(true);
    changeNetworkSaveType();
    networkPanel_->open();
}

bool RootDropView::storesCredentials() const {
    return network_ && network_->store->isChecked();
}

void RootDropView::changeNetworkSaveType() {
    const bool stores = storesCredentials();
    for (QLineEdit* field : {network_->username, network_->password}) {
        // Switching away from storing wipes what was typed, so switching back starts with empty
        // fields.
        if (!stores) field->clear();
        field->setEnabled(stores);
    }
}

void RootDropView::closeNetworkEditSheet() {
    if (storesCredentials() &&
        (network_->username->text().isEmpty() || network_->password->text().isEmpty())) {
        showAlert(tr("Invalid parameters"), tr("Both username and password are required."),
                  Qt::ApplicationModal);
        return;
    }
    // Hidden rather than rejected: the rejected() handler would select dontStore and so discard
    // the credentials just entered.
    networkPanel_->hide();
    networkSheetDidEnd();
}

// Reached from both ways of ending the sheet. It does nothing if no volume is pending or if the
// location has meanwhile become empty or a server URL.
void RootDropView::networkSheetDidEnd() {
    if (!baseURL_ || !path_.isLocalFile()) return;
    // Taking the volume out clears baseURL_, so a second call for the same sheet announces
    // nothing.
    const LocationChecks::NetworkVolume volume = *std::exchange(baseURL_, std::nullopt);
    if (!storesCredentials()) {
        emit folderDropped();
        return;
    }
    const SharePath share = sharePath(volume.serverURL, volume.mountPath, path_.toLocalFile());
    if (share.failure) {
        // The location stays the local one and nothing is announced.
        qCritical("Assertion failed: %s", share.failure);
        return;
    }
    const QUrl& server = volume.serverURL;
    // The location is replaced before folderDropped(), so a listener that reads path() gets the
    // server URL and not the local path.
    if (checks_)
        setPath(checks_->serverLocationURL(server.scheme(), network_->username->text(),
                                           network_->password->text(),
                                           server.host(QUrl::FullyDecoded), share.path));
    emit folderDropped();
}

void RootDropView::showAlert(const QString& message, const QString& informative,
                             Qt::WindowModality modality) {
    // The message serves as both window title and main text. The box deletes itself when closed,
    // and callers carry on while it is still showing.
    auto* alert = new QMessageBox(QMessageBox::Warning, message, message, QMessageBox::Ok, window());
    alert->setObjectName(QStringLiteral("RootDropViewAlert"));
    alert->setInformativeText(informative);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(modality);
    // open() would make any alert a sheet on the window.
    if (modality == Qt::WindowModal)
        alert->open();
    else
        alert->show();
}

} // namespace vorn::widgets
