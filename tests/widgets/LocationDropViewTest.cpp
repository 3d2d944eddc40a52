#include "widgets/RootDropView.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QDialogButtonBox>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace vorn;
using vorn::widgets::RootDropView;

namespace {

struct LocationDropViewTest : ::testing::Test {
    test::TempDir dir;
    QWidget window;
    RootDropView* view = new RootDropView(&window);
    QString folder = dir.makeFolder(QStringLiteral("Photos"));
    QString file = dir.writeFile(QStringLiteral("report.pdf.vornencrypted"), "0123456789abcdef");

    void SetUp() override {
        window.resize(400, 120);
        view->setGeometry(10, 10, 380, 90);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    struct Drag {
        bool entered = false;
        bool highlightedWhileOver = false;
        bool dropped = false;
        Qt::DropAction action = Qt::IgnoreAction;
    };
    // Drags the paths over the view and drops them, as a file manager offering `offered` would;
    // `between` runs after the drag entered, before the drop.
    Drag drag(const QStringList& paths, Qt::DropActions offered,
              const std::function<void()>& between = {}) {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls << QUrl::fromLocalFile(path);
        data.setUrls(urls);
        const QPointF at(view->width() / 2.0, view->height() / 2.0);
        Drag result;
        QDragEnterEvent enter(at.toPoint(), offered, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &enter);
        result.entered = enter.isAccepted();
        if (!result.entered) return result;
        QDragMoveEvent move(at.toPoint(), offered, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &move);
        result.highlightedWhileOver = view->highlighted();
        if (between) between();
        QDropEvent drop(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &drop);
        result.dropped = drop.isAccepted();
        result.action = drop.dropAction();
        return result;
    }

    // The alert the view put up as a sheet on its window, if any.
    QMessageBox* alert() const {
        return window.findChild<QMessageBox*>(QStringLiteral("RootDropViewAlert"));
    }
};

} // namespace

TEST_F(LocationDropViewTest, TakesAFileOnlyWhenFilesAreAcceptedAndAFolderAlwaysWithoutMovingIt) {
    const QString linkToFolder = dir.filePath(QStringLiteral("link to Photos"));
    ASSERT_EQ(::symlink(folder.toUtf8().constData(), linkToFolder.toUtf8().constData()), 0);
    const Qt::DropActions all = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    const struct {
        const char* what;
        QString path;
        bool acceptsFiles;
        Qt::DropActions offered;
        Qt::DropAction taken; // IgnoreAction: refused
    } cases[] = {
        {"a folder", folder, false, all, Qt::LinkAction},
        {"a folder, copy offered only", folder, false, Qt::CopyAction, Qt::CopyAction},
        {"a folder, move offered only", folder, false, Qt::MoveAction, Qt::IgnoreAction},
        {"a link to a folder", linkToFolder, false, all, Qt::LinkAction},
        {"a file where only folders are taken", file, false, all, Qt::IgnoreAction},
        {"a file where files are taken", file, true, all, Qt::LinkAction},
        {"a folder where files are taken", folder, true, Qt::CopyAction, Qt::CopyAction},
        {"nothing there", dir.filePath(QStringLiteral("gone")), true, all, Qt::IgnoreAction},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        view->setAcceptsFiles(c.acceptsFiles);
        QSignalSpy dropped(view, &RootDropView::folderDropped);
        const Drag result = drag({c.path}, c.offered);
        const bool taken = c.taken != Qt::IgnoreAction;
        EXPECT_EQ(result.entered, taken);
        EXPECT_EQ(result.highlightedWhileOver, taken);
        EXPECT_EQ(result.dropped, taken);
        if (taken) {
            EXPECT_EQ(result.action, c.taken);
        }
        EXPECT_FALSE(view->highlighted()) << "the frame goes with the drop";
        EXPECT_EQ(dropped.size(), taken ? 1 : 0);
        EXPECT_EQ(view->path(), taken ? QUrl::fromLocalFile(c.path) : QUrl());
        EXPECT_EQ(alert(), nullptr);
    }
}

TEST_F(LocationDropViewTest, ADisabledViewShowsNoFrameAndTakesNothing) {
    view->setAcceptsFiles(true);
    view->setEnabled(false);
    QSignalSpy dropped(view, &RootDropView::folderDropped);
    EXPECT_FALSE(drag({folder}, Qt::LinkAction).entered);
    EXPECT_FALSE(view->highlighted());
    EXPECT_TRUE(view->path().isEmpty());
    EXPECT_EQ(dropped.size(), 0);
}

TEST_F(LocationDropViewTest, ADropOfAnItemThatWentMeanwhileShowsDropFailedAndKeepsTheLocation) {
    view->setAcceptsFiles(true);
    view->setPath(QUrl::fromLocalFile(folder));
    QSignalSpy dropped(view, &RootDropView::folderDropped);
    const Drag result = drag({file}, Qt::LinkAction, [&] { QFile::remove(file); });
    EXPECT_TRUE(result.entered);
    EXPECT_FALSE(result.dropped);
    EXPECT_EQ(dropped.size(), 0);
    EXPECT_EQ(view->path(), QUrl::fromLocalFile(folder));
    QMessageBox* box = alert();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Drop failed"));
    EXPECT_EQ(box->informativeText(),
              QStringLiteral(
                  "The file/folder selection could not be completed because the drop failed."));
    EXPECT_EQ(box->windowModality(), Qt::WindowModal) << "a sheet on the view's window";
    box->accept();
}

TEST_F(LocationDropViewTest, ShowsTheLocationsPathNameAndIconOrThePromptWithoutOne) {
    const QIcon promptIcon = view->findChild<QToolButton*>()->icon();
    const struct {
        const char* what;
        QUrl url;
        bool acceptsFiles;
        QString path;
        QString name;
    } cases[] = {
        {"a folder", QUrl::fromLocalFile(folder), false, folder, QStringLiteral("Photos")},
        {"a file", QUrl::fromLocalFile(file), true, file,
         QStringLiteral("report.pdf.vornencrypted")},
        {"the root folder", QUrl::fromLocalFile(QStringLiteral("/")), false, QStringLiteral("/"),
         QStringLiteral("/")},
        {"a server location, unescaped", QUrl(QStringLiteral("smb://server/share/Old%20Photos")),
         false, QStringLiteral("server/share/Old Photos"), QStringLiteral("Old Photos")},
        {"nothing, where folders are taken", QUrl(), false, QString(),
         QStringLiteral("Drop folder here")},
        {"nothing, where files are taken", QUrl(), true, QString(),
         QStringLiteral("Drop file/folder here")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        view->setAcceptsFiles(c.acceptsFiles);
        EXPECT_TRUE(view->path().isEmpty()) << "a change of what is taken forgets the location";
        QSignalSpy changed(view, &RootDropView::pathChanged);
        view->setPath(c.url);
        EXPECT_EQ(view->path(), c.url);
        EXPECT_EQ(changed.size(), c.url.isEmpty() ? 0 : 1);
        EXPECT_EQ(view->pathText(), c.path);
        EXPECT_EQ(view->nameText(), c.name);
        const QIcon icon = view->findChild<QToolButton*>()->icon();
        EXPECT_FALSE(icon.isNull());
        if (c.url.isEmpty()) {
            EXPECT_EQ(icon.pixmap(32).toImage(), promptIcon.pixmap(32).toImage());
        }
    }
    view->setCaptionText(QStringLiteral("Encrypted File/Folder"));
    EXPECT_EQ(view->captionText(), QStringLiteral("Encrypted File/Folder"));
}

TEST_F(LocationDropViewTest, TheOpenPanelIsASheetWhoseChoiceIsTakenOrReportedAsAFilesystemError) {
    view->setAcceptsFiles(true);
    const struct {
        const char* what;
        bool folder;
        bool removeBeforeOK;
    } cases[] = {
        {"a file chosen", false, false},
        {"a folder chosen where files are taken too", true, false},
        {"a file gone when the panel ends", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString chosen =
            c.folder ? dir.makeFolder(QStringLiteral("Chosen folder"))
                     : dir.writeFile(QStringLiteral("chosen.vornencrypted"), "0123456789abcdef");
        view->reset();
        QSignalSpy dropped(view, &RootDropView::folderDropped);
        QTest::mouseClick(view->findChild<QToolButton*>(), Qt::LeftButton);
        auto* panel = window.findChild<QFileDialog*>();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
        EXPECT_EQ(panel->labelText(QFileDialog::Accept), QStringLiteral("Choose"));
        panel->setDirectory(dir.path());
        panel->selectFile(chosen);
        if (c.removeBeforeOK) {
            QFile::remove(chosen);
            // Past the panel's own check that the file is there.
            static_cast<QDialog*>(panel)->done(QDialog::Accepted);
        } else {
            // The panel's confirming button (it reads "Open" while a folder is selected).
            auto* buttons = panel->findChild<QDialogButtonBox*>();
            ASSERT_NE(buttons, nullptr);
            QPushButton* confirm = nullptr;
            for (QAbstractButton* button : buttons->buttons())
                if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
                    confirm = qobject_cast<QPushButton*>(button);
            ASSERT_NE(confirm, nullptr);
            QTest::mouseClick(confirm, Qt::LeftButton);
        }
        QTest::qWait(0);
        QApplication::processEvents();
        if (c.removeBeforeOK) {
            EXPECT_EQ(dropped.size(), 0);
            EXPECT_TRUE(view->path().isEmpty());
            QMessageBox* box = alert();
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->text(), QStringLiteral("Filesystem error"));
            box->accept();
        } else {
            EXPECT_EQ(dropped.size(), 1);
            EXPECT_EQ(view->path(), QUrl::fromLocalFile(chosen));
            EXPECT_EQ(alert(), nullptr);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(window.findChild<QFileDialog*>(), nullptr) << "the panel is gone";
    }

    view->setAcceptsFiles(false);
    QTest::mouseClick(view->findChild<QToolButton*>(), Qt::LeftButton);
    auto* panel = window.findChild<QFileDialog*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->fileMode(), QFileDialog::Directory) << "only folders where files aren't taken";
    panel->reject();
}

namespace {

// The system as the well sees it: who may run as root, and one volume mounted from a server.
struct StandInChecks : widgets::LocationChecks {
    bool rootAllowed = false;
    std::optional<NetworkVolume> volume;

    bool mayRunAsRoot() const override { return rootAllowed; }
    std::optional<NetworkVolume> networkVolumeFor(const QString& path) const override {
        if (volume && (path == volume->mountPath || path.startsWith(volume->mountPath + u'/')))
            return volume;
        return std::nullopt;
    }
    QUrl serverLocationURL(const QString& scheme, const QString& user, const QString& password,
                           const QString& host, const QString& path) const override {
        QUrl url;
        url.setScheme(scheme);
        url.setUserName(user);
        url.setPassword(password);
        url.setHost(host);
        url.setPath(u'/' + path);
        return url;
    }
};

struct LocationChecksTest : LocationDropViewTest {
    StandInChecks checks;
    void SetUp() override {
        LocationDropViewTest::SetUp();
        view->setLocationChecks(&checks);
    }
    void TearDown() override { view->setLocationChecks(nullptr); }
    QRadioButton* choice(const char* name) const {
        return view->networkPanel()->findChild<QRadioButton*>(QString::fromLatin1(name));
    }
    QLineEdit* field(const char* name) const {
        return view->networkPanel()->findChild<QLineEdit*>(QString::fromLatin1(name));
    }
    QPushButton* ok() const {
        return view->networkPanel()->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    }
};

} // namespace

TEST_F(LocationChecksTest, TheWholeFileSystemToSynchronizeWarnsWhenScriptsMayNotRunAsRoot) {
    const struct {
        const char* what;
        bool acceptsFiles;
        bool rootAllowed;
        bool whole;
        bool warns;
    } cases[] = {
        {"the whole file system, root not allowed", false, false, true, true},
        {"the whole file system, root allowed", false, true, true, false},
        {"the whole file system where files are taken", true, false, true, false},
        {"a folder, root not allowed", false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        view->setAcceptsFiles(c.acceptsFiles);
        checks.rootAllowed = c.rootAllowed;
        QSignalSpy dropped(view, &RootDropView::folderDropped);
        const QString path = c.whole ? QStringLiteral("/") : folder;
        EXPECT_TRUE(drag({path}, Qt::LinkAction).dropped);
        EXPECT_EQ(dropped.size(), 1) << "the warning goes on to take the location";
        EXPECT_EQ(view->path(), QUrl::fromLocalFile(path));
        QMessageBox* box = alert();
        ASSERT_EQ(box != nullptr, c.warns);
        if (!box) continue;
        EXPECT_EQ(box->text(), QStringLiteral("Synchronization must run as root"));
        EXPECT_EQ(box->informativeText(),
                  QStringLiteral("In order to successfully operate on the entire boot volume, "
                                 "Vorn must be run as root. You can enable this option in the "
                                 "Security Preferences."));
        EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
        QTest::keyClick(box, Qt::Key_Return);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(LocationChecksTest, AFolderOnAServerVolumeAsksWhetherToKeepItsCredentials) {
    const QString inner = dir.makeFolder(QStringLiteral("Photos/2024"));
    checks.volume = {QUrl(QStringLiteral("smb://nas.local/data")), dir.path()};
    const struct {
        const char* what;
        bool keep;
        bool escape;
        QUrl taken;
    } cases[] = {
        {"credentials not kept", false, false, QUrl::fromLocalFile(inner)},
        {"the sheet closed with Escape", false, true, QUrl::fromLocalFile(inner)},
        {"credentials kept", true, false,
         QUrl(QStringLiteral("smb://me:se%20cret@nas.local/data/Photos/2024"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        view->reset();
        QSignalSpy dropped(view, &RootDropView::folderDropped);
        EXPECT_TRUE(drag({inner}, Qt::LinkAction).dropped);
        ASSERT_NE(view->networkPanel(), nullptr);
        ASSERT_TRUE(view->networkPanel()->isVisible());
        EXPECT_EQ(view->networkPanel()->windowModality(), Qt::WindowModal);
        EXPECT_EQ(dropped.size(), 0) << "announced once the sheet is done";
        EXPECT_TRUE(choice("dontStore")->isChecked());
        EXPECT_FALSE(field("username")->isEnabled());
        EXPECT_TRUE(field("username")->text().isEmpty());
        EXPECT_FALSE(field("password")->isEnabled());

        if (c.keep) {
            QTest::mouseClick(choice("store"), Qt::LeftButton);
            EXPECT_TRUE(field("username")->isEnabled());
            QTest::keyClicks(field("username"), QStringLiteral("me"));
            // Without a password nothing is kept.
            QTest::mouseClick(ok(), Qt::LeftButton);
            QMessageBox* box = alert();
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->text(), QStringLiteral("Invalid parameters"));
            EXPECT_EQ(box->informativeText(),
                      QStringLiteral("Both username and password are required."));
            box->accept();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(view->networkPanel()->isVisible());
            EXPECT_EQ(dropped.size(), 0);
            QTest::keyClicks(field("password"), QStringLiteral("se cret"));
            const QString shots = qEnvironmentVariable("VORN_BUILD_DIR") + "/screenshots";
            ASSERT_TRUE(QDir().mkpath(shots));
            EXPECT_TRUE(view->networkPanel()->grab().save(shots + "/location-network-sheet.png"));
        }
        if (c.escape)
            QTest::keyClick(view->networkPanel(), Qt::Key_Escape);
        else
            QTest::mouseClick(ok(), Qt::LeftButton);
        EXPECT_FALSE(view->networkPanel()->isVisible());
        EXPECT_EQ(dropped.size(), 1);
        EXPECT_EQ(view->path(), c.taken);
    }

    // Elsewhere, and on a server this can't reconnect to, a location is taken at once.
    for (const QUrl& server : {QUrl(), QUrl(QStringLiteral("nfs://nas.local/export"))}) {
        checks.volume = server.isEmpty() ? std::nullopt
                                         : std::optional(widgets::LocationChecks::NetworkVolume{
                                               server, dir.path()});
        QSignalSpy dropped(view, &RootDropView::folderDropped);
        EXPECT_TRUE(drag({inner}, Qt::LinkAction).dropped);
        EXPECT_FALSE(view->networkPanel()->isVisible());
        EXPECT_EQ(dropped.size(), 1);
    }
}

TEST_F(LocationChecksTest, AServerAddressWithoutOneShareIsAnInconsistencyThatKeepsTheFolder) {
    checks.volume = {QUrl(QStringLiteral("smb://nas.local")), dir.path()};
    QSignalSpy dropped(view, &RootDropView::folderDropped);
    test::LogCapture log;
    EXPECT_TRUE(drag({folder}, Qt::LinkAction).dropped);
    QTest::mouseClick(choice("store"), Qt::LeftButton);
    QTest::keyClicks(field("username"), QStringLiteral("me"));
    QTest::keyClicks(field("password"), QStringLiteral("pw"));
    QTest::mouseClick(ok(), Qt::LeftButton);
    EXPECT_EQ(dropped.size(), 0);
    EXPECT_EQ(view->path(), QUrl::fromLocalFile(folder));
    EXPECT_TRUE(log.text().contains(
        QStringLiteral("Assertion failed: 391A03C8-A6D3-4C77-B416-FAEA160099EE")))
        << log.text().toStdString();
}
