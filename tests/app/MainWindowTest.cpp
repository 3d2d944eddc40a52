/*
 * Launches the application with the fixture and looks at how the main window is put together:
 * which panes it holds, which size it takes from the defaults and which page a row of the scripts
 * list brings up. Pane factories and stored bounds have to be in place before launch(), because
 * the window is built there. Selecting a row acts on the delegate's current script and on the
 * window's tab together, so the tests read both.
 */
#include "AppTestSupport.h"

#include "app/base/AppDefaults.h"
#include "app/base/ScriptsController.h"
#include "app/panes/PlaceholderPanes.h"
#include "app/window/MainWindow.h"
#include "core/util/UserDefaults.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTest>

using namespace vorn;
using namespace vorn::test;

namespace {

// A settings pane of the test's own, as the editor would hand one over.
class CountingSettingsPane : public app::SettingsPane {
public:
    explicit CountingSettingsPane(int& updates) : updates_(updates) {}
    // The label starts without a parent and is given one in the window. If the window has already
    // deleted it, the QPointer is null and the delete does nothing.
    ~CountingSettingsPane() override { delete label_.data(); }
    QWidget* widget() override { return label_; }
    void updateSettingsForNewSelection() override { ++updates_; }

private:
    int& updates_;
    QPointer<QLabel> label_ = new QLabel(QStringLiteral("settings of the test"));
};

using MainWindowPanes = AppFixture;

} // namespace

TEST_F(MainWindowPanes, AFactoryGivesItsPaneAndEveryOtherPaneIsAPlaceholder) {
    int updates = 0;
    QWidget* given = nullptr;
    app::ApplicationParts parts;
    parts.panes.settings = [&](app::AppShell& shell) {
        // Both sides are AppShell pointers, so this compares identity: the factory must be handed
        // the delegate itself.
        EXPECT_EQ(&shell, static_cast<app::AppShell*>(delegate.get()));
        auto pane = std::make_unique<CountingSettingsPane>(updates);
        given = pane->widget();
        return pane;
    };
    ASSERT_TRUE(launch(std::move(parts)));
    app::MainWindow* window = delegate->mainWindow();
    ASSERT_NE(window, nullptr);

    EXPECT_EQ(window->settingsPane().widget(), given);
    EXPECT_TRUE(window->isAncestorOf(given));
    EXPECT_NE(dynamic_cast<app::PlaceholderLogPane*>(&window->logPane()), nullptr);
    EXPECT_NE(dynamic_cast<app::PlaceholderScriptsPane*>(&window->scriptsPane()), nullptr);
    EXPECT_NE(dynamic_cast<app::PlaceholderInspectorPane*>(&window->inspectorPane()), nullptr);

    EXPECT_EQ(window->tabIdentifiers(),
              QStringList({QStringLiteral("Content"), QStringLiteral("Summary"),
                           QStringLiteral("NoVornd"), QStringLiteral("Schedule")}));
    EXPECT_EQ(window->selectedTab(), QStringLiteral("Summary"));
    EXPECT_EQ(delegate->currentScript(), nullptr);

    // Choosing a script in the list shows its settings once the selection has settled.
    window->scriptsPane().selectRow(window->scriptsPane().rowForRunScript(
        *delegate->scripts().arrangedObjects().constFirst()));
    EXPECT_EQ(delegate->currentScript(), delegate->scripts().arrangedObjects().constFirst());
    EXPECT_EQ(window->selectedTab(), QStringLiteral("Content"));
    // The script and the tab change at once, but the settings pane is told only from the event
    // loop. The count covers the launch too, so exactly 1 also means that the pane wasn't updated
    // before a script was chosen.
    QCoreApplication::processEvents();
    EXPECT_EQ(updates, 1);

    // The panes go with the window, the given one included.
    QPointer<QWidget> widget = given;
    // From here on the raw pointer may dangle; the QPointer is cleared by Qt when the widget is
    // destroyed and can still be asked.
    quitDelegate();
    EXPECT_TRUE(widget.isNull());
}

TEST_F(MainWindowPanes, StoredBoundsSmallerThanTheWindowsMinimumAreIgnored) {
    // The second row has exactly the minimum width and is still expected to be ignored; the third
    // is one pixel too low. Only 900 x 700 is taken.
    const struct {
        QSize saved;
        bool taken;
    } cases[] = {{QSize(300, 200), false},
                 {QSize(app::MainWindow::kMinimumSize.width(), 700), false},
                 {QSize(900, app::MainWindow::kMinimumSize.height() - 1), false},
                 {QSize(900, 700), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.saved.width() << "x" << c.saved.height());
        QWidget saved;
        saved.setGeometry(QRect(QPoint(60, 50), c.saved));
        // An unshown widget serves to produce the bytes, so that they have the format of Qt's own
        // saveGeometry().
        UserDefaults::standard().setValue(app::defaultsKey::kMainWindowBounds,
                                          saved.saveGeometry());
        ASSERT_TRUE(launch());
        QWidget* window = delegate->window();
        // For ignored bounds this asks only that the size differs from the saved one; the two
        // checks below hold it to the minimum.
        EXPECT_EQ(window->size() == c.saved, c.taken);
        EXPECT_GE(window->width(), app::MainWindow::kMinimumSize.width());
        EXPECT_GE(window->height(), app::MainWindow::kMinimumSize.height());
        // Ends this launch so that the next round builds a new window and reads the bounds again.
        quitDelegate();
    }
}

TEST_F(MainWindowPanes, WithoutADaemonTheScheduleRowShowsTheNoVorndPage) {
    ASSERT_TRUE(launch());
    app::MainWindow* window = delegate->mainWindow();
    window->scriptsPane().selectRow(app::ScriptsPane::kScheduleRow);
    // The page for a missing daemon may come up only after the row was selected, hence the wait;
    // going back to the summary below has to work at once.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window->selectedTab() == QStringLiteral("NoVornd"); }, 5000));
    EXPECT_EQ(delegate->currentScript(), nullptr);
    window->scriptsPane().selectRow(app::ScriptsPane::kSummaryRow);
    EXPECT_EQ(window->selectedTab(), QStringLiteral("Summary"));
}
