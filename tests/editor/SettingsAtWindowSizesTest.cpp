// The script settings at the window's default size and at its smallest: every tab reads whole and
// the buttons under the tables keep the room they ask for, for a run script and a batch script.
#include "EditorTestSupport.h"

#include "app/window/MainWindow.h"
#include "editor/settings/SettingsView.h"
#include "support/Screenshots.h"

#include <QAbstractButton>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::test;

namespace {

// A desktop style that shortens tab titles where a row is too narrow for them, as some do.
class ShorteningTabsStyle : public QProxyStyle {
public:
    // Answers the elide question itself and passes every other hint on to the base style. With
    // eliding allowed, a tab bar may shrink its tabs below their text, which is the case the test
    // has to notice.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == SH_TabBar_ElideMode) return Qt::ElideRight;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

// Launches the window with the scripts and settings parts, adds one batch script and gives the tab
// bar the shortening style before the window is first shown.
class SettingsAtWindowSizes : public ScriptsListFixture {
protected:
    void SetUp() override {
        // Goes to MainWindowFixture's set-up directly, because the window is launched on the next
        // line with parts chosen here.
        MainWindowFixture::SetUp();
        launchWindow(scriptsAndSettingsParts());
        batch = addBatchScript(QStringLiteral("Nightly"), {&firstScript()});
        // QWidget::setStyle takes no ownership, which is why the style is a member of the fixture.
        settings().settingsTabs().tabBar()->setStyle(&style);
        window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    }
    editor::SettingsView& settings() {
        return dynamic_cast<editor::SettingsView&>(window().settingsPane());
    }
    void show(model::Script& script) {
        // A batch script has no row among the run scripts and gives -1. The fixture has a single
        // batch, so the last row is the right one.
        view().selectRow(source().rowForRunScript(script) >= 0 ? source().rowForRunScript(script)
                                                               : source().rowCount() - 1);
        QCoreApplication::processEvents();
    }

    // Where the tab's text is cut: empty when it shows whole.
    static QString cutTabs(const QTabBar& bar) {
        QStringList cut;
        // tabText gives the full title even when a shortened one is drawn, so the cut is worked
        // out from sizes. A title 80 pixels wide with a padding of 24 needs a tab of at least 104.
        const int padding = bar.style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, &bar);
        for (int i = 0; i < bar.count(); ++i) {
            QString text = bar.tabText(i);
            // A doubled ampersand is drawn as one, so it must be measured as one.
            text.replace(QStringLiteral("&&"), QStringLiteral("&"));
            const QRect rect = bar.tabRect(i);
            if (rect.width() < bar.fontMetrics().horizontalAdvance(text) + padding ||
                rect.height() < bar.fontMetrics().height())
                cut << text;
        }
        return cut.join(u", ");
    }
    // The buttons shown on the page that have less room than they ask for.
    static QString crampedButtons(QWidget& page) {
        QStringList cramped;
        // The search goes through all levels below the page. Hidden buttons and other kinds, such
        // as check boxes, are passed over.
        for (QAbstractButton* button : page.findChildren<QAbstractButton*>()) {
            if (!button->isVisible() ||
                !(qobject_cast<QPushButton*>(button) || qobject_cast<QToolButton*>(button)))
                continue;
            const QSize hint = button->sizeHint();
            if (button->width() < hint.width() || button->height() < hint.height())
                cramped << QStringLiteral("%1 %2x%3 < %4x%5")
                               .arg(button->text())
                               .arg(button->width())
                               .arg(button->height())
                               .arg(hint.width())
                               .arg(hint.height());
        }
        return cramped.join(u", ");
    }

    ShorteningTabsStyle style;
    model::BatchScript* batch = nullptr;
};

} // namespace

TEST_F(SettingsAtWindowSizes, EveryTabReadsWholeAndTheButtonsKeepTheirSize) {
    // The launch size is read before the first resize, so it can be restored for the pictures at
    // the end.
    const QSize sizes[] = {window().size(), app::MainWindow::kMinimumSize};
    for (const QSize& size : sizes) {
        window().resize(size);
        for (model::Script* script :
             {static_cast<model::Script*>(&firstScript()), static_cast<model::Script*>(batch)}) {
            SCOPED_TRACE(QStringLiteral("%1 at %2x%3")
                             .arg(script->name())
                             .arg(size.width())
                             .arg(size.height())
                             .toStdString());
            show(*script);
            QTabWidget& tabs = settings().settingsTabs();
            ASSERT_TRUE(tabs.isVisible());
            for (int i = 0; i < tabs.count(); ++i) {
                tabs.setCurrentIndex(i);
                // Lets the layout of the new page settle, as the sizes are read right after.
                QCoreApplication::processEvents();
                EXPECT_EQ(cutTabs(*tabs.tabBar()), QString()) << tabs.tabText(i).toStdString();
                EXPECT_EQ(crampedButtons(*tabs.currentWidget()), QString())
                    << tabs.tabText(i).toStdString();
            }
        }
    }
    window().resize(sizes[0]);
    show(firstScript());
    settings().settingsTabs().setCurrentIndex(0);
    EXPECT_TRUE(saveLightAndDarkScreenshots(window(), QStringLiteral("settings-run-script")));
    show(*batch);
    EXPECT_TRUE(saveLightAndDarkScreenshots(window(), QStringLiteral("settings-batch-script")));
}
