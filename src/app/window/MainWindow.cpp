/*
 * Assembles the main window from its panes: a scripts column with progress lines, a stack of pages
 * beside it and an inspector dock. The constructor makes the panes first, then the pages from
 * their widgets, and last the split view that holds column and stack. A page's object name is its
 * identifier, and the tab methods look pages up by it. Sizes are shared out at the first showing,
 * when the real width is known; later resizes reach the pages through the split view's delegate
 * call. The destructor lets the panes go before the rest of the widgets.
 */
#include "app/window/MainWindow.h"

#include "app/panes/PlaceholderPanes.h"
#include "core/util/LocalizedString.h"
#include "ui_NoDaemonPage.h"
#include "widgets/DividerGrip.h"
#include "widgets/FilledSplitPane.h"
#include "widgets/KQSplitSubview.h"
#include "widgets/KQSplitView.h"

#include <QDockWidget>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <functional>

namespace vorn::app {

namespace {

constexpr float kScriptsMinWidth = 170;
constexpr float kScriptsMaxWidth = 420;
constexpr float kRightMinWidth = 360;
constexpr float kSettingsMinHeight = 120;
constexpr float kLogMinHeight = 120;
// Serves both as the grip's thickness and as the room showEvent takes off before sharing out a
// split view, so the two agree.
constexpr int kDividerThickness = 6;
// Has to lie between the column's limits of 170 and 420 above.
constexpr float kScriptsWidth = 240;
constexpr int kInspectorWidth = 260;

QWidget* makeNoDaemonPage(const std::function<void()>& openHelperPrefs) {
    auto* page = new QWidget();
    // The form object only holds pointers to widgets that belong to the page, so it may go when
    // the function returns.
    Ui::NoDaemonPage ui;
    ui.setupUi(page);
    QFont title = ui.title->font();
    title.setBold(true);
    title.setPointSizeF(title.pointSizeF() * 1.2);
    ui.title->setFont(title);
    ui.title->setText(localizedString("The Vorn Helper is not running"));
    ui.explanation->setText(
        localizedString("Schedules are kept and run by the Vorn Helper. Install or start it in "
                        "the Helper pane of the preferences to see and change them here."));
    ui.openHelperPrefs->setText(localizedString("Open Helper Preferences…"));
    // With the page as context, the connection ends when the page is deleted.
    QObject::connect(ui.openHelperPrefs, &QPushButton::clicked, page, openHelperPrefs);
    return page;
}

// A pane that its content fills, however it is resized.
widgets::KQSplitSubview* filledPane(QWidget* content, const QString& identifier) {
    widgets::KQSplitSubview* pane = widgets::filledSplitPane(content);
    pane->setIdentifier(identifier);
    return pane;
}

} // namespace

// The panes are made before the body runs, since building the pages asks each of them for its
// widget.
MainWindow::MainWindow(AppShell& shell, const PaneFactories& factories, QWidget* parent)
    : QMainWindow(parent),
      scriptsPane_(makePane<ScriptsPane, PlaceholderScriptsPane>(factories.scripts, shell, shell)),
      settingsPane_(makePane<SettingsPane, PlaceholderSettingsPane>(factories.settings, shell)),
      logPane_(makePane<LogPane, PlaceholderLogPane>(factories.log, shell)),
      schedulePane_(makePane<SchedulePane, PlaceholderSchedulePane>(factories.schedule, shell)),
      summaryPane_(makePane<SummaryPane, PlaceholderSummaryPane>(factories.summary, shell)),
      inspectorPane_(
          makePane<InspectorPane, PlaceholderInspectorPane>(factories.inspector, shell)) {
    setObjectName(QStringLiteral("MainWindow-Pro"));
    setWindowTitle(QStringLiteral("Vorn Pro"));
    setMinimumSize(kMinimumSize);
    resize(kDefaultSize);

    // Has no parent yet; makeColumnAndPages puts it into the split view, so it must exist before
    // that call.
    pages_ = new QStackedWidget();
    const QList<QPair<QString, QWidget*>> pages = {
        {kContentTab, makeContentPage()},
        {kSummaryTab, summaryPane_->widget()},
        {kNoVorndTab, makeNoDaemonPage([this] { emit helperPreferencesRequested(); })},
    };
    for (const auto& [identifier, page] : pages) {
        // Replaces whatever name the widget had, as tabIdentifiers reads the identifiers from
        // here.
        page->setObjectName(identifier);
        pages_->addWidget(page);
    }
    QWidget* schedule = schedulePane_->widget();
    schedule->setObjectName(kScheduleTab);
    // Three pages stand at 0 to 2, so index 3 puts the schedule last: Content, Summary, NoVornd,
    // Schedule.
    pages_->insertWidget(3, schedule);
    setCentralWidget(makeColumnAndPages());

    inspectorPanel_ = new QDockWidget(localizedString("Inspector"), this);
    inspectorPanel_->setObjectName(QStringLiteral("inspector"));
    inspectorPanel_->setAllowedAreas(Qt::RightDockWidgetArea);
    // Closable alone means that the panel can be neither moved nor floated.
    inspectorPanel_->setFeatures(QDockWidget::DockWidgetClosable);
    inspectorPanel_->setWidget(inspectorPane_->widget());
    addDockWidget(Qt::RightDockWidgetArea, inspectorPanel_);
    // Hidden before the signal is connected, so this first hiding isn't reported as the user's.
    inspectorPanel_->hide();
    connect(inspectorPanel_, &QDockWidget::visibilityChanged, this, [this](bool) {
        // The signal also comes when the whole window is hidden or minimised. isHidden is true
        // only when the panel itself was hidden, so its pane isn't told of a closing that didn't
        // happen.
        const bool shown = !inspectorPanel_->isHidden();
        inspectorPane_->panelShown(shown);
        emit inspectorPanelShown(shown);
    });
}

// The panel's connection has to go first: its lambda calls through inspectorPane_, which is null
// after the reset.
MainWindow::~MainWindow() {
    // Hiding as it goes, the panel tells nobody.
    disconnect(inspectorPanel_, nullptr, this, nullptr);
    // The panes take their widgets with them before the window deletes what is left.
    inspectorPane_.reset();
    summaryPane_.reset();
    schedulePane_.reset();
    logPane_.reset();
    settingsPane_.reset();
    scriptsPane_.reset();
}

QWidget* MainWindow::makeColumnAndPages() {
    // The scripts column stands beside every page: it is how the user reaches the others.
    contentSplit_ = new widgets::KQSplitView();
    // Vertical means that the divider stands upright and the panes lie side by side; the content
    // page passes false to stack its two.
    contentSplit_->setVertical(true);
    widgets::giveDividerGrip(*contentSplit_, kDividerThickness);
    // Only this split view reports its resizing here, so that splitViewWasResized can hold the
    // column's width.
    contentSplit_->setDelegate(this);
    widgets::KQSplitSubview* scripts =
        contentSplit_->addSubview(filledPane(makeScriptsColumn(), QStringLiteral("scripts")));
    scripts->setMinDimension(kScriptsMinWidth, kScriptsMaxWidth);
    widgets::KQSplitSubview* pages =
        contentSplit_->addSubview(filledPane(pages_, QStringLiteral("pages")));
    pages->setMinDimension(kRightMinWidth, 0);
    contentSplit_->setAutosaveName(kColumnsLayoutName, false);
    return contentSplit_;
}

QWidget* MainWindow::makeContentPage() {
    contentPage_ = new widgets::KQSplitView();
    contentPage_->setVertical(false);
    widgets::giveDividerGrip(*contentPage_, kDividerThickness);
    settingsSubview_ =
        contentPage_->addSubview(filledPane(settingsPane_->widget(), QStringLiteral("settings")));
    settingsSubview_->setMinDimension(kSettingsMinHeight, 0);
    // Only the settings may collapse; showEvent checks for it before sharing out the height.
    settingsSubview_->setCanCollapse(true);
    widgets::KQSplitSubview* log =
        contentPage_->addSubview(filledPane(logPane_->widget(), QStringLiteral("log")));
    log->setMinDimension(kLogMinHeight, 0);
    contentPage_->setAutosaveName(kContentLayoutName, false);
    return contentPage_;
}

QWidget* MainWindow::makeScriptsColumn() {
    auto* column = new QWidget();
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->setSpacing(2);
    // The stretch of 1 gives the list all the spare height, while the lines added below keep their
    // own.
    layout->addWidget(scriptsPane_->widget(), 1);

    statusLine_ = new QLabel(localizedString("Idle"));
    statusLine_->setObjectName(QStringLiteral("currAction"));
    QFont bold = statusLine_->font();
    bold.setBold(true);
    statusLine_->setFont(bold);
    itemLine_ = new QLabel();
    itemLine_->setObjectName(QStringLiteral("currItem"));
    itemLine_->setForegroundRole(QPalette::PlaceholderText);
    // As plain text, a name that contains markup characters is shown as it is written.
    itemLine_->setTextFormat(Qt::PlainText);
    // A long path is cut, never widening the column.
    itemLine_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    progressBar_ = new QProgressBar();
    progressBar_->setObjectName(QStringLiteral("progressBar"));
    progressBar_->setTextVisible(false);
    progressBar_->setMaximumHeight(8);
    progressBar_->hide();
    // The casts give the braced list one element type, without which the loop wouldn't compile.
    for (QWidget* line : {static_cast<QWidget*>(statusLine_), static_cast<QWidget*>(itemLine_),
                          static_cast<QWidget*>(progressBar_)}) {
        line->setContentsMargins(6, 0, 6, 0);
        layout->addWidget(line);
    }
    return column;
}

// Read from the stack on each call, so the order and the names can't drift from the pages really
// there.
QStringList MainWindow::tabIdentifiers() const {
    QStringList identifiers;
    for (int index = 0; index < pages_->count(); ++index)
        identifiers << pages_->widget(index)->objectName();
    return identifiers;
}

bool MainWindow::hasTab(const QString& identifier) const {
    return tabIdentifiers().contains(identifier);
}

void MainWindow::selectTab(const QString& identifier) {
    const qsizetype index = tabIdentifiers().indexOf(identifier);
    // An unknown identifier gives -1 and leaves the current page showing.
    if (index >= 0) pages_->setCurrentIndex(int(index));
}

QString MainWindow::selectedTab() const {
    QWidget* current = pages_->currentWidget();
    return current ? current->objectName() : QString();
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // A window hidden and shown again keeps the sizes the user gave its panes.
    if (laidOut_) return;
    laidOut_ = true;
    // The first showing gives the panes their shares of the window as it is then.
    const float width = float(contentSplit_->width());
    contentSplit_->subviewAtPosition(0)->setDimension(kScriptsWidth);
    // The pages get what the column and the divider leave: in a split view 1120 wide, 1120 - 240 -
    // 6 = 874.
    contentSplit_->subviewAtPosition(1)->setDimension(width - kScriptsWidth - kDividerThickness);
    contentSplit_->adjustSubviews();
    // The settings and the log share the page's height; a page not shown yet has had no size of
    // its own, so it takes the pages' now.
    const QRect pagesRect = contentSplit_->subviewAtPosition(1)->rect();
    contentPage_->setGeometry(pagesRect);
    // The divider's thickness comes off first, so that both shares and the divider add up to the
    // page. A page 606 high leaves 600: 270 for the settings and 330 for the log.
    const float height = float(pagesRect.height()) - kDividerThickness;
    if (!settingsSubview_->isCollapsed()) settingsSubview_->setDimension(height * 0.45f);
    // With the settings collapsed the log takes the whole height instead of its share.
    contentPage_->subviewAtPosition(1)->setDimension(
        settingsSubview_->isCollapsed() ? height : height * 0.55f);
    contentPage_->adjustSubviews();
    resizeDocks({inspectorPanel_}, {kInspectorWidth}, Qt::Horizontal);
}

void MainWindow::splitViewWasResized(widgets::KQSplitView* view, float, float) {
    // Excepting the first subview leaves the whole change in width to the pages.
    if (view == contentSplit_) view->adjustSubviewsExcepting(view->subviewAtPosition(0));
}

} // namespace vorn::app
