/*
 * Exercises the main window's toolbar with mouse clicks and context menu events: its default
 * arrangement, its look under different styles, the menu that adds and removes items, and the
 * commands behind the buttons. The arrangement is kept in the user defaults under the toolbar's
 * object name, so a test that needs its own writes it there before launching the window. Titles
 * and enabled states follow the application's state when the toolbar is validated, which is why
 * tests call validate() after changing that state directly.
 */
#include "MainWindowTestSupport.h"

#include "app/window/ToolbarItemTable.h"
#include "core/model/BatchScript.h"
#include "core/util/UserDefaults.h"
#include "support/Screenshots.h"
#include "widgets/KQSplitSubview.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDockWidget>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

using namespace vorn;
using namespace vorn::test;
namespace item = app::toolbarItem;

namespace {

class MainToolbar : public MainWindowFixture {
protected:
    app::StandardToolbar& toolbar() { return *delegate->toolbar(); }
    QToolBar& bar() { return toolbar().toolbar(); }
    // Null both when the item is not in the toolbar and when the toolbar has no widget for it.
    QWidget* button(const QString& identifier) {
        QAction* action = toolbar().item(identifier);
        return action ? bar().widgetForAction(action) : nullptr;
    }
    // Sends a mouse click to the button instead of triggering its action, so the button has to be
    // there and enabled for anything to happen.
    void click(const QString& identifier) {
        QWidget* target = button(identifier);
        ASSERT_NE(target, nullptr) << identifier.toStdString();
        QTest::mouseClick(target, Qt::LeftButton);
    }
    // The toolbar's context menu, asked for by the mouse over the toolbar.
    QMenu* openContextMenu() {
        // The window must be on screen before the menu is asked for, since the position is worked
        // out from the toolbar's laid-out size.
        bar().window()->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(bar().window()));
        const QPoint at(bar().width() / 2, bar().height() / 2);
        // The event carries the same point twice, in the toolbar's coordinates and in the
        // screen's.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, bar().mapToGlobal(at));
        QApplication::sendEvent(&bar(), &event);
        // The menu is found as the active popup once sendEvent has returned, so the toolbar has to
        // show it without blocking. An exec() would hold the test there.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        EXPECT_NE(menu, nullptr);
        return menu;
    }
    void chooseInContextMenu(const QString& identifier) {
        QMenu* menu = openContextMenu();
        ASSERT_NE(menu, nullptr);
        // The entries carry the item's identifier as their object name, so the lookup does not
        // depend on the label.
        QAction* entry = menu->findChild<QAction*>(identifier);
        ASSERT_NE(entry, nullptr) << identifier.toStdString();
        // The entry is clicked at the middle of its rectangle in the menu, which toggles it: an
        // item in the toolbar leaves, an absent one is added.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
    }
};

} // namespace

TEST_F(MainToolbar, TheFirstArrangementIsTheDefaultSetWithItsLabelsTipsAndImages) {
    launchWindow();
    // Hidden before the validation so that the inspector's item reads "Show Inspector", as the
    // table below expects.
    window().inspectorPanel().hide();
    validate();
    EXPECT_EQ(toolbar().itemIdentifiers(), app::defaultToolbarItemIdentifiers());
    EXPECT_EQ(bar().objectName(), QStringLiteral("Vorn Toolbar Identifier"));
    EXPECT_EQ(bar().toolButtonStyle(), Qt::ToolButtonTextUnderIcon);

    // Label and tip for each item expected by default; the spacers have neither and are not
    // listed.
    const struct {
        const QString& identifier;
        const char* label;
        const char* toolTip;
    } items[] = {
        {item::kNew, "New", "Creates a new, empty script"},
        {item::kPreview, "Preview",
         "Builds a preview of the actions that will be taken if the script is run"},
        {item::kRun, "Run", "Runs the selected script without further interaction"},
        {item::kInspector, "Show Inspector",
         "Shows/hides inspector with more details on the selected preview/log item"},
        {item::kFullyExpand, "Fully Expand", "Fully expands the selected log items"},
        {item::kAction, "Filter by Action",
         "Show only items with the specified actions in the log view"},
        {item::kFilter, "Filter by Severity",
         "Shows only items in the preview/log area with events of the specified severities "
         "(i.e. success, warning, or error)"},
        {item::kSearch, "Search",
         "Shows only items in the preview/log area which match the given string"},
    };
    for (const auto& expected : items) {
        SCOPED_TRACE(expected.identifier.toStdString());
        QAction* action = toolbar().item(expected.identifier);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text(), QString::fromLatin1(expected.label));
        EXPECT_EQ(action->toolTip(), QString::fromLatin1(expected.toolTip));
        EXPECT_NE(button(expected.identifier), nullptr);
        // Controls such as the search field bring a widget of their own, so a picture is asked
        // only of the plain buttons.
        if (!app::toolbarItemDefinition(expected.identifier)->isControl()) {
            EXPECT_FALSE(action->icon().isNull());
        }
    }
    EXPECT_EQ(toolbar().searchField()->width(), app::StandardToolbar::kSearchWidth);
    EXPECT_EQ(toolbar().actionButton()->width(), app::StandardToolbar::kActionWidth);
    EXPECT_EQ(toolbar().actionButton()->text(), QStringLiteral("Action Filter"));
}

TEST_F(MainToolbar, EveryButtonShowsItsWholeNameUnderItsPictureUnderEachStyle) {
    launchWindow();
    // The style belongs to the whole application, so the earlier one is kept and put back at the
    // end for the tests that follow.
    const QString previous = QApplication::style()->name();
    const QSize defaultSize = window().size();
    for (const QString& style : {QStringLiteral("Fusion"), QStringLiteral("Windows")}) {
        SCOPED_TRACE(style.toStdString());
        // A style that this Qt build does not offer is passed over, not counted as a failure.
        if (!QStyleFactory::keys().contains(style, Qt::CaseInsensitive)) continue;
        QApplication::setStyle(style);
        window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
        QTest::qWait(50);
        // A style with wider buttons must not push the window beyond the size it had at launch.
        EXPECT_EQ(window().size(), defaultSize);
        for (const QString& identifier : toolbar().itemIdentifiers()) {
            auto* shown = qobject_cast<QToolButton*>(button(identifier));
            // Spacers have no tool button, and controls have no name under a picture to be cut
            // off.
            if (!shown || app::toolbarItemDefinition(identifier)->isControl()) continue;
            SCOPED_TRACE(identifier.toStdString());
            EXPECT_EQ(shown->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
            EXPECT_TRUE(shown->isVisible());
            // The size hint is the room the button needs for its picture and full text; anything
            // narrower would cut the name.
            EXPECT_GE(shown->width(), shown->sizeHint().width());
        }
        // Nothing was put away behind the toolbar's extension arrow.
        for (const QToolButton* extension :
             bar().findChildren<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
            EXPECT_FALSE(extension->isVisible());
        EXPECT_TRUE(saveLightAndDarkScreenshots(window(),
                                                QStringLiteral("main-window-") + style.toLower()));
    }
    QApplication::setStyle(previous);
}

TEST_F(MainToolbar, TheContextMenuShowsAndHidesAllowedItemsAndTheChoiceOutlivesTheWindow) {
    launchWindow();
    QMenu* menu = openContextMenu();
    ASSERT_NE(menu, nullptr);
    QStringList entries;
    QStringList checked;
    // Gathers all labels and, separately, the checked ones, so both the offer and the current
    // state can be compared in order.
    for (QAction* entry : menu->actions()) {
        entries << entry->text();
        if (entry->isChecked()) checked << entry->text();
    }
    // The allowed set's order, by palette labels; only what stands in the toolbar is checked.
    EXPECT_EQ(entries,
              (QStringList{"New Script", "Preview Script", "Run Script", "Show/Hide Settings",
                           "Show/Hide Inspector", "New Batch Script", "Fully Expand", "Search",
                           "Filter by Action", "Filter by Severity"}));
    EXPECT_EQ(checked,
              (QStringList{"New Script", "Preview Script", "Run Script", "Show/Hide Inspector",
                           "Fully Expand", "Search", "Filter by Action", "Filter by Severity"}));
    menu->close();

    // Hidden, the Inspector leaves its place; shown again, it comes back to it, past the space.
    chooseInContextMenu(item::kInspector);
    EXPECT_EQ(toolbar().item(item::kInspector), nullptr);
    EXPECT_EQ(button(item::kInspector), nullptr);
    chooseInContextMenu(item::kInspector);
    EXPECT_EQ(toolbar().itemIdentifiers(), app::defaultToolbarItemIdentifiers());

    // Items beyond the default set go after their neighbours in the allowed set.
    chooseInContextMenu(item::kSettings);
    chooseInContextMenu(item::kNewBatch);
    chooseInContextMenu(item::kPreview);
    const QStringList arranged{item::kNew,           item::kRun,       item::kSettings,
                               item::kFlexibleSpace, item::kInspector, item::kNewBatch,
                               item::kFullyExpand,   item::kSeparator, item::kAction,
                               item::kFilter,        item::kSearch};
    EXPECT_EQ(toolbar().itemIdentifiers(), arranged);
    // The new order is already stored here, before the application quits.
    EXPECT_EQ(
        UserDefaults::standard().value(QStringLiteral("Vorn Toolbar Identifier")).toStringList(),
        arranged);
    // A new item is validated at once.
    EXPECT_EQ(toolbar().item(item::kSettings)->text(), QStringLiteral("Hide Settings"));

    // A fresh delegate has only the user defaults to go by, so the order seen after this launch
    // was read back from there.
    quitDelegate();
    launchWindow();
    EXPECT_EQ(toolbar().itemIdentifiers(), arranged);
    EXPECT_NE(button(item::kNewBatch), nullptr);
    EXPECT_EQ(button(item::kPreview), nullptr);
}

TEST_F(MainToolbar, AStoredIdentifierOutsideTheTableGivesNoItem) {
    // Written before the launch, because the toolbar takes its arrangement from here when it is
    // built. Of the eight entries the unknown name, the empty one and the second New give nothing,
    // which leaves five.
    UserDefaults::standard().setValue(
        QStringLiteral("Vorn Toolbar Identifier"),
        QStringList{item::kNew, QStringLiteral("Print Item Identifier"), QString(), item::kNew,
                    item::kSeparator, item::kShowSuccess, item::kSeparator, item::kSearch});
    launchWindow();
    // An item stands once; spacers as often as they were put.
    EXPECT_EQ(toolbar().itemIdentifiers(),
              (QStringList{item::kNew, item::kSeparator, item::kShowSuccess, item::kSeparator,
                           item::kSearch}));
    // Counts the actions themselves, so one added without an identifier would show up too.
    EXPECT_EQ(bar().actions().size(), 5);
    // Items made on request only, like Show Success, aren't offered in the menu.
    QMenu* menu = openContextMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->findChild<QAction*>(item::kShowSuccess), nullptr);
    menu->close();
}

TEST_F(MainToolbar, TheShellsItemsAreEnabledAndRetitledByItsStateAndCarryOutItsCommands) {
    // This arrangement includes Settings and New Batch, which the default set leaves out.
    UserDefaults::standard().setValue(QStringLiteral("Vorn Toolbar Identifier"),
                                      QStringList{item::kNew, item::kNewBatch, item::kPreview,
                                                  item::kRun, item::kSettings, item::kInspector});
    launchWindow();
    window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    model::Script& script = firstScript();
    // Without a selected script there is nothing to preview, run or set up, so those three are
    // off, while creating scripts and toggling the inspector stay available.
    scripts().clearSelection();
    validate();
    for (const QString& identifier : {item::kPreview, item::kRun, item::kSettings})
        EXPECT_FALSE(toolbar().item(identifier)->isEnabled()) << identifier.toStdString();
    for (const QString& identifier : {item::kNew, item::kNewBatch, item::kInspector})
        EXPECT_TRUE(toolbar().item(identifier)->isEnabled()) << identifier.toStdString();

    select(script);
    validate();
    click(item::kRun);
    // value(0) gives an empty string when nothing was queued, so a missing call shows as a failed
    // comparison and not as a crash.
    EXPECT_EQ(queue.calls.value(0),
              QStringLiteral("queue %1 %2").arg(script.uuid()).arg(int(app::QueueAction::Run)));
    // While it runs, Run cancels and Preview waits.
    queue.statuses[script.uuid()] = app::kRunning;
    // The status was changed behind the toolbar's back, so it has to be validated before the new
    // title and state can be seen.
    validate();
    EXPECT_EQ(toolbar().item(item::kRun)->text(), QStringLiteral("Cancel"));
    EXPECT_FALSE(toolbar().item(item::kPreview)->isEnabled());
    // Emptied so that the next check sees the cancel alone, without the earlier queue call.
    queue.calls.clear();
    click(item::kRun);
    EXPECT_EQ(queue.calls, QStringList{QStringLiteral("cancel ") + script.uuid()});
    queue.statuses[script.uuid()] = app::kNotQueued;

    // Settings and Inspector say what a click would do.
    EXPECT_EQ(toolbar().item(item::kSettings)->text(), QStringLiteral("Hide Settings"));
    window().inspectorPanel().hide();
    validate();
    EXPECT_EQ(toolbar().item(item::kInspector)->text(), QStringLiteral("Show Inspector"));
    click(item::kInspector);
    EXPECT_FALSE(window().inspectorPanel().isHidden());
    // No validate() comes before this, so the click itself has to bring the title up to date.
    EXPECT_EQ(toolbar().item(item::kInspector)->text(), QStringLiteral("Hide Inspector"));
    // Collapsed without animation, so the pane is already closed when the toolbar is validated on
    // the next line.
    window().settingsSubview().collapseWithAnimation(false);
    validate();
    EXPECT_EQ(toolbar().item(item::kSettings)->text(), QStringLiteral("Show Settings"));
    click(item::kSettings);
    // Opening by the button may take a moment, so the state is waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window().settingsSubview().isCollapsed(); }));

    const qsizetype before = scripts().arrangedObjects().size();
    click(item::kNewBatch);
    ASSERT_EQ(scripts().arrangedObjects().size(), before + 1);
    // The new script also has to become the current one; the cast gives null for any script that
    // is not a batch.
    EXPECT_NE(dynamic_cast<model::BatchScript*>(delegate->currentScript()), nullptr);
}
