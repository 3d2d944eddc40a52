#pragma once

#include "app/panes/SummaryPane.h"

#include "widgets/OverlayScrollView.h"

#include <QDateTime>
#include <QLabel>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <memory>

class QVBoxLayout;

namespace vorn::app {
class AppShell;
class VorndController;
} // namespace vorn::app

namespace vorn::logs {

class SummarySubItem;

// The main window's "Summary" tab: a list of notices about a new version, the daemon, the
// authorization to run scripts as root, the update checks and the runs that ended since the
// application last ran. Notices stay until the user closes them or they no longer apply.
class SummaryController : public QObject, public app::SummaryPane {
    Q_OBJECT
public:
    explicit SummaryController(app::AppShell& shell, QObject* parent = nullptr);
    ~SummaryController() override;

    QWidget* widget() override;
    void populateItems() override;
    void addItem(int severity, const QString& title, const QString& text) override;
    void removeUpdateHelperWarning() override;
    void appDidRepairAuth() override;

    // A notice at the end of the list, or at a place in it.
    SummarySubItem* addNotice(int severity, const QString& title, const QString& text);
    SummarySubItem* insertNotice(int position, int severity, const QString& title,
                                 const QString& text);
    void removeItem(SummarySubItem* item);
    // The notices in display order.
    const QList<SummarySubItem*>& subItems() const { return subItems_; }
    widgets::OverlayScrollView& scrollView() const { return *scrollView_; }
    QLabel& mainCaption() const { return *mainCaption_; }

    // A link of a notice: the application handles its own.
    void linkClicked(const QUrl& link);
    // The runs of some scripts are still being summed up: their notices come on later turns
    // of the event loop.
    bool summingUpRuns() const { return !unsummedScripts_.isEmpty(); }

private:
    void layoutItems();
    // The daemon notices, once the daemon's state is known.
    void checkHelper();
    void addHelperNotice(const char* title, const QString& text);
    void addRunSummaries(const QDateTime& since);
    // Sums up the runs of the next scripts, for a slice of the event loop's time at most.
    void sumUpNextScripts();

    app::AppShell& shell_;
    QList<SummarySubItem*> subItems_;
    std::unique_ptr<app::VorndController> vornd_;
    QPointer<QWidget> page_;
    QPointer<QLabel> mainCaption_;
    QPointer<widgets::OverlayScrollView> scrollView_;
    QPointer<QWidget> subItemsView_;
    QVBoxLayout* stack_ = nullptr;
    QPointer<SummarySubItem> welcome_;
    // By uuid, in the list's order: a script deleted meanwhile is passed over.
    QStringList unsummedScripts_;
    QDateTime runsSince_;
};

} // namespace vorn::logs
