// A folder of the source that the run's user may not read is an error of the preview that says
// why, in its row and in the inspector, and the count of errors leads to it whatever the user's
// filter hides.
#include "LogWindowEngineFixture.h"

#include "app/roots/FileTypeIconTheme.h"
#include "app/roots/NamedImages.h"

#include "logs/inspector/InspectorController.h"
#include "logs/inspector/InspectorTablesDataSource.h"
#include "logs/tree/LogTreeItem.h"
#include "support/Screenshots.h"
#include "support/SystemUsers.h"
#include "widgets/SegmentedControl.h"

#include <QDirIterator>
#include <QDockWidget>
#include <QIcon>
#include <QLabel>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace vorn;
using namespace vorn::test;

namespace {

constexpr int kErrorAction = 5;
constexpr int kErrorEntry = 10; // of the toolbar's action pull-down

// An icon's pixels at the inspector's size.
QImage pixels(const QPixmap& image) {
    return image.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        .toImage()
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// A backup of A, whose folder "locked" its owner may not read (mode 000), to B; the script runs
// as that owner, an ordinary user, though the test is root.
class PreviewUnreadableFolder : public LogWindowEngineFixture {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "acting as an ordinary user needs root";
        LogWindowEngineFixture::SetUp();
    }
    void TearDown() override {
        if (::geteuid() == 0) {
            ::chmod(nativePath(engine.dir.filePath(QStringLiteral("A/locked"))).constData(), 0755);
            for (const auto& [folder, mode] : opened)
                ::chmod(nativePath(folder).constData(), mode);
        }
        QIcon::setThemeName(theme);
        QIcon::setFallbackThemeName(fallbackTheme);
        LogWindowEngineFixture::TearDown();
    }
    void addPanes(app::PaneFactories& panes) override {
        panes.inspector = &logs::makeInspectorPane;
    }
    void fillFolders(TempDir& dir) override {
        for (const char* side : {"A", "B"})
            for (const char* name : {"kept.txt", "locked/inside.txt"})
                dir.writeFile(QStringLiteral("%1/%2").arg(QLatin1String(side), QLatin1String(name)),
                              name);
        dir.writeFile(QStringLiteral("A/new.txt"), "new");
        dir.writeFile(QStringLiteral("A/photo.jpg"), "new");
    }
    void beforePreview(store::ManagedObject& script) override {
        script.toOne(u"settings")->setValue(u"runAsUser", qint64(kNobody));
        ASSERT_TRUE(engine.context->save().ok());
        QDirIterator it(engine.dir.path(), QDir::AllEntries | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            ASSERT_EQ(::lchown(nativePath(it.next()).constData(), kNobody, kNobody), 0);
        ASSERT_EQ(::chmod(nativePath(engine.dir.path()).constData(), 0755), 0);
        ASSERT_EQ(
            ::chmod(nativePath(engine.dir.filePath(QStringLiteral("A/locked"))).constData(), 0), 0);
        // The user finds the store and the folders beside it, as the owner's engine would.
        const QString store = QFileInfo(storePath()).absolutePath();
        for (const char* beside : {"Catalogs", "Runs"}) {
            ASSERT_TRUE(QDir(store).mkpath(QLatin1String(beside)));
            ASSERT_EQ(::chmod(nativePath(store + u'/' + QLatin1String(beside)).constData(), 0755),
                      0);
        }
        for (QString folder = store; folder != QStringLiteral("/");
             folder = QFileInfo(folder).absolutePath()) {
            struct stat info {};
            ASSERT_EQ(::stat(nativePath(folder).constData(), &info), 0);
            if (info.st_mode & S_IXOTH) continue;
            opened.append({folder, info.st_mode & 07777});
            ASSERT_EQ(::chmod(nativePath(folder).constData(), (info.st_mode & 07777) | S_IXOTH), 0);
        }
    }

    logs::InspectorController& inspector() {
        return dynamic_cast<logs::InspectorController&>(window().inspectorPane());
    }
    void showWindow() {
        // A bare window manager's session: the theme that holds no icons of file types.
        QIcon::setThemeName(QStringLiteral("hicolor"));
        QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
        delegate->showScriptsPane();
        window().inspectorPanel().show();
        window().resize(1000, 640);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    }
    void click(const QModelIndex& index) {
        outline().scrollTo(index);
        QTest::mouseClick(outline().viewport(), Qt::LeftButton, {},
                          outline().visualRect(index).center());
    }
    QModelIndex lockedRow(const QModelIndex& top) {
        expand(top);
        QModelIndex locked;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                locked = previewRowNamed(rows(), top, QStringLiteral("locked"));
                return locked.isValid();
            },
            PreviewingEngine::kWaitMs));
        return locked;
    }

    QList<std::pair<QString, mode_t>> opened;
    const QString theme = QIcon::themeName(), fallbackTheme = QIcon::fallbackThemeName();
};

} // namespace

TEST_F(PreviewUnreadableFolder, TheErrorRowAndTheInspectorSayPermissionDenied) {
    showWindow();
    const QModelIndex locked = lockedRow(previewRow());
    ASSERT_TRUE(locked.isValid());
    EXPECT_EQ(rows().rowAt(locked)->previewSummary().action, kErrorAction);
    // Before, the row was its name alone and the inspector said only to look in the log.
    EXPECT_TRUE(locked.data().toString().contains(QStringLiteral("Permission denied")))
        << locked.data().toString().toStdString();
    click(locked);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return inspector().reasonText().contains(QStringLiteral("Permission denied")); },
        PreviewingEngine::kWaitMs))
        << inspector().reasonText().toStdString();
    // The inspector shows the folder's own icon, as the desktop draws a folder, where it showed
    // a question mark; in a bare session too, whose theme holds no icons of file types.
    const QLabel* icon = inspector().widget()->findChild<QLabel*>(QStringLiteral("itemIcon"));
    ASSERT_NE(icon, nullptr);
    const QImage question = pixels(app::namedIcon(QStringLiteral("Unknown64")).pixmap(64, 64));
    const QImage error = pixels(app::namedIcon(QStringLiteral("Error64")).pixmap(64, 64));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QImage shown = pixels(icon->pixmap());
            return shown != question && shown != error;
        },
        PreviewingEngine::kWaitMs));
    app::ensureFileTypeIcons();
    ASSERT_TRUE(QIcon::hasThemeIcon(QStringLiteral("folder"))) << "no theme with a folder icon";
    EXPECT_EQ(pixels(icon->pixmap()),
              pixels(QIcon::fromTheme(QStringLiteral("folder")).pixmap(64, 64)));
    EXPECT_TRUE(saveLightAndDarkScreenshots(window(), QStringLiteral("preview-unreadable-folder")));
}

TEST_F(PreviewUnreadableFolder, WithErrorsFilteredOutTheErrorCountStillLeadsToTheErrorRow) {
    showWindow();
    ASSERT_TRUE(previewRow().isValid());
    // The user takes errors out of the action filter and out of the severities shown.
    chooseAction(kErrorEntry);
    ASSERT_FALSE(delegate->toolbar()->actionEntries().value(kErrorEntry)->isChecked());
    widgets::SegmentedControl* severities = delegate->toolbar()->filterControl();
    ASSERT_NE(severities, nullptr);
    QTest::mouseClick(severities->segment(2), Qt::LeftButton);
    ASSERT_FALSE(log().filterState().showError);

    // The preview's rows are put in again for the new filter.
    const QModelIndex top = previewRow();
    click(top);
    QStandardItemModel& counts = inspector().tables().actionsTable();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QStandardItem* errors = counts.item(kErrorAction, 1);
            return errors && errors->text() == QStringLiteral("1");
        },
        PreviewingEngine::kWaitMs));
    // The one error counted is there to be found.
    EXPECT_TRUE(lockedRow(top).isValid());
    EXPECT_TRUE(saveLightAndDarkScreenshots(window(), QStringLiteral("preview-errors-filtered")));
}
