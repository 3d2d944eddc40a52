#include "EditorTestSupport.h"

#include "core/model/Root.h"
#include "editor/roots/RootDropView2.h"
#include "editor/settings/ProSettingsView.h"
#include "support/Screenshots.h"
#include "widgets/KQSplitSubview.h"

#include <QDir>
#include <QDockWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::test;

namespace {

// A first launch as the program makes it: the editor's panes in the main window at its own
// size, the inspector shown as it is by default, the store's one "Untitled" backup script.
class ProSettingsRoom : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        launchWindow(scriptsAndSettingsParts());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    }

    editor::ProSettingsView& pro() {
        return dynamic_cast<editor::ProSettingsView&>(window().settingsPane());
    }
    editor::ScriptsTableView& scriptsTable() {
        return dynamic_cast<editor::ScriptsListPane&>(window().scriptsPane()).tableView();
    }
    static void finishAnimations() {
        while (QVariantAnimation* clock = widgets::KQSplitSubview::runningAnimation())
            clock->setCurrentTime(clock->totalDuration());
        QCoreApplication::processEvents();
    }
    // Clicks the row of the first script in the scripts list, as a user chooses it.
    void chooseFirstScript() {
        const int row = window().scriptsPane().rowForRunScript(firstScript());
        const QRect rect = scriptsTable().visualRect(scriptsTable().model()->index(row, 0));
        QTest::mouseClick(scriptsTable().viewport(), Qt::LeftButton, {}, rect.center());
        QCoreApplication::processEvents(); // the settings follow the selection once it settled
        finishAnimations();
    }
    // Clicks a direction and lets the source pane's animation run its course.
    void clickDirection(QAbstractButton& cell) {
        QTest::mouseClick(&cell, Qt::LeftButton, {}, QPoint(6, cell.height() / 2));
        EXPECT_TRUE(QTest::qWaitFor([] { return !widgets::KQSplitSubview::animating(); }, 10000));
        QCoreApplication::processEvents();
    }
    // The width the source well shows with, inside the settings' tab.
    int sourceWidthShown() {
        editor::RootDropView2& well = pro().srcDrop();
        if (!well.isVisible()) return 0;
        const QRect shown = well.visibleRegion().boundingRect();
        return shown.width();
    }
    // Presses the well's Choose Folder button shown, with the pointer or with Space once Tab
    // has brought the keyboard to it.
    static void pressChooseFolder(editor::RootDropView2& well, bool byKeyboard) {
        QPushButton* choose = nullptr;
        for (QPushButton* button : well.findChildren<QPushButton*>())
            if (button->isVisible() && button->text().startsWith(QStringLiteral("Choose")))
                choose = button;
        ASSERT_NE(choose, nullptr);
        if (byKeyboard) {
            choose->setFocus(Qt::TabFocusReason);
            QTest::keyClick(choose, Qt::Key_Space);
        } else {
            QTest::mouseClick(choose, Qt::LeftButton);
        }
        QCoreApplication::processEvents();
    }
    void screenshot(const QString& name) {
        const QString folder =
            qEnvironmentVariable("VORN_BUILD_DIR") + QStringLiteral("/screenshots");
        ASSERT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(window().grab().save(folder + QLatin1Char('/') + name));
    }
};

} // namespace

TEST_F(ProSettingsRoom, TheSourceWellOfANewBackupHasItsRoomBesideTheInspector) {
    ASSERT_FALSE(window().inspectorPanel().isHidden());
    chooseFirstScript();
    ASSERT_EQ(delegate->currentScript(), &firstScript());
    auto* script = dynamic_cast<model::RunScript*>(&firstScript());
    ASSERT_TRUE(script && script->masterRoot());
    screenshot(QStringLiteral("pro-settings-first-launch.png"));

    const int minimum = int(pro().rootOptionsSplit().subviewAtPosition(1)->minDimension());
    EXPECT_FALSE(pro().sourcePaneCollapsed());
    EXPECT_GE(sourceWidthShown(), minimum);

    // As a new user goes on: a destination with a long path first, then synchronising, which
    // hides the source, and a backup again, which shows it whole, and a source chosen in it.
    const QString documents = dir.makeFolder(QStringLiteral("a-rather-long-folder-name/Documents"));
    const QString backup = dir.makeFolder(QStringLiteral("another-long-folder-name/Backup"));
    pro().rootsTable().selectRow(0);
    pro().destRootDrop().setFolderChooser([&] { return backup; });
    pro().destRootDrop().chooseNewFolder();
    clickDirection(pro().synchronizeCell());
    EXPECT_TRUE(pro().sourcePaneCollapsed());
    clickDirection(pro().backupCell());
    EXPECT_FALSE(pro().sourcePaneCollapsed());
    EXPECT_GE(sourceWidthShown(), minimum);
    pro().srcDrop().setFolderChooser([&] { return documents; });
    pro().srcDrop().chooseNewFolder();
    QCoreApplication::processEvents();
    screenshot(QStringLiteral("pro-settings-chosen.png"));
    EXPECT_GE(sourceWidthShown(), minimum);

    // Neither closing the inspector nor opening it again takes it away.
    window().inspectorPanel().hide();
    finishAnimations();
    EXPECT_GE(sourceWidthShown(), minimum);
    window().inspectorPanel().show();
    finishAnimations();
    EXPECT_GE(sourceWidthShown(), minimum);
}

// The destination row the user works in stays selected whichever well's folder is chosen, by
// the pointer or the keyboard: choosing the source replaces the master root, after which the
// rows are read again.
TEST_F(ProSettingsRoom, TheDestinationRowStaysSelectedWhenAFolderIsChosenInEitherWell) {
    chooseFirstScript();
    editor::RootDropView2& destination = pro().destRootDrop();
    const auto destinationSelected = [&] {
        const QModelIndexList selected = pro().rootsTable().selectionModel()->selectedRows();
        return selected.size() == 1 && selected.first().row() == 0 && destination.isEnabled() &&
               destination.representedRoot() != nullptr;
    };
    const QString backup = dir.makeFolder(QStringLiteral("Backup"));
    QTest::mouseClick(
        pro().rootsTable().viewport(), Qt::LeftButton, {},
        pro().rootsTable().visualRect(pro().rootsTable().model()->index(0, 1)).center());
    ASSERT_TRUE(destinationSelected());
    destination.setFolderChooser([&] { return backup; });
    pressChooseFolder(destination, false);
    ASSERT_TRUE(destinationSelected());
    model::Root* destinationRoot = destination.representedRoot();
    EXPECT_EQ(destinationRoot->value(u"path").toString(), backup);

    for (const bool byKeyboard : {false, true}) {
        SCOPED_TRACE(byKeyboard ? "the source chosen by the keyboard" : "by the pointer");
        if (byKeyboard) {
            // Synchronizing and back to a backup gives the script an unset source again.
            clickDirection(pro().synchronizeCell());
            clickDirection(pro().backupCell());
            EXPECT_TRUE(destinationSelected());
        }
        const QString source = dir.makeFolder(byKeyboard ? QStringLiteral("Letters")
                                                         : QStringLiteral("Documents"));
        pro().srcDrop().setFolderChooser([&] { return source; });
        pressChooseFolder(pro().srcDrop(), byKeyboard);
        ASSERT_NE(pro().srcDrop().representedRoot(), nullptr);
        EXPECT_EQ(pro().srcDrop().representedRoot()->value(u"path").toString(), source);
        EXPECT_TRUE(destinationSelected());
        EXPECT_EQ(destination.representedRoot(), destinationRoot);
    }
    EXPECT_TRUE(saveLightAndDarkScreenshots(window(), QStringLiteral("pro-settings-source-chosen")));
}

// At the window's own size, inspector shown, the row of settings tabs shows every tab whole, the
// last one ("Safeguards") as well, with no scroll arrow standing over any; and wherever the row
// may scroll, its arrows are left out of the keyboard's Tab, which moves between tabs with the
// arrow keys instead.
TEST_F(ProSettingsRoom, EveryTabShowsWholeBesideTheInspectorAndTabPassesTheScrollArrows) {
    chooseFirstScript();
    ASSERT_FALSE(window().inspectorPanel().isHidden());
    QTabWidget& tabs = pro().settingsTabs();
    QTabBar& bar = *tabs.tabBar();
    const QList<QToolButton*> arrows = bar.findChildren<QToolButton*>();
    // At first, every tab is whole and no arrow shows.
    for (int i = 0; i < tabs.count(); ++i)
        EXPECT_TRUE(bar.rect().contains(bar.tabRect(i))) << tabs.tabText(i).toStdString();
    for (QToolButton* arrow : arrows)
        EXPECT_FALSE(arrow->isVisible()) << arrow->objectName().toStdString();
    ASSERT_FALSE(arrows.isEmpty());
    // The user goes through the tabs from the keyboard, right to the last: each shows whole.
    bar.setFocus(Qt::TabFocusReason);
    for (int i = 0; i < tabs.count(); ++i) {
        tabs.setCurrentIndex(0);
        for (int presses = 0; presses < i; ++presses)
            QTest::keyClick(&bar, Qt::Key_Right);
        QCoreApplication::processEvents();
        ASSERT_EQ(tabs.currentIndex(), i);
        const QRect shown = bar.tabRect(i);
        SCOPED_TRACE(tabs.tabText(i).toStdString());
        EXPECT_TRUE(bar.rect().contains(shown));
        for (QToolButton* arrow : arrows)
            EXPECT_FALSE(arrow->isVisible() && arrow->geometry().intersects(shown))
                << arrow->objectName().toStdString();
    }
    EXPECT_TRUE(saveLightAndDarkScreenshots(window(), QStringLiteral("pro-settings-last-tab")));

    // Tab from the tab row goes on to the tab's page and on round the window, never to an arrow.
    bar.setFocus(Qt::TabFocusReason);
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
        bar.setFocus(Qt::TabFocusReason);
        for (int presses = 0; presses < 40; ++presses) {
            QTest::keyClick(QApplication::focusWidget(), key);
            QWidget* focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr);
            EXPECT_FALSE(focused != &bar && bar.isAncestorOf(focused))
                << focused->objectName().toStdString();
        }
    }
}
