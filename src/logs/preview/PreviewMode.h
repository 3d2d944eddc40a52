#pragma once

#include "app/runs/RemoteItemCalls.h"
#include "core/ipc/PreviewChildSummary.h"
#include "logs/preview/PreviewActionMenu.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QMenu;
class QTreeView;

namespace vorn::ipc {
class EngineClient;
}

namespace vorn::model {
class Script;
}

namespace vorn::logs {

class LogTreeItem;
class LogTreeModel;

// The preview side of the log: which scripts have a ready preview and through which engine,
// the preview row at the top of the log for the script shown, and the user's choices of action
// made in its rows. Several scripts may be previewed at once, each in its own engine; the log
// shows the preview of the script selected. No call here waits for an engine: an engine that
// doesn't answer leaves things as they were. Main thread.
class PreviewMode : public QObject {
    Q_OBJECT
public:
    // What the log around it does for it.
    struct Hooks {
        // The script the log shows: the first selected in the script list; null for none.
        std::function<model::Script*()> currentScript = [] {
            return static_cast<model::Script*>(nullptr);
        };
        // The log's handling of a changed selection (the inspector follows it).
        std::function<void()> selectionChanged = [] {};
        // The log now has rows (the empty log's notice goes) or none (it comes).
        std::function<void(bool empty)> rowsChanged = [](bool) {};
    };

    PreviewMode(LogTreeModel& model, Hooks hooks, QObject* parent = nullptr);
    ~PreviewMode() override;

    // The outline that shows the model: its selection follows the preview row, and a row whose
    // action the user changes is folded. Optional.
    void setView(QTreeView* view);

    // A preview of the script is ready in that engine: the script is previewed from now on
    // (again: nothing, the first engine stays). When the script is shown, the engine gets the
    // log's filter and the preview row goes in.
    void enablePreviewModeForScript(model::Script& script,
                                    std::shared_ptr<const ipc::EngineClient> engine);
    // The script's preview ended: it leaves preview mode, and its preview row goes when it is
    // the script shown. Another script's preview row stays.
    void disablePreviewModeForScript(model::Script& script);
    bool isPreviewing(const QString& scriptUuid) const;
    // Whether the script shown is previewed.
    bool inPreviewMode() const;

    // Puts the shown script's preview row first, once its engine has named the top of the
    // tree (asked once per preview); nothing when not in preview mode or a preview row is
    // there. The selection moves down with the rows; with none, the preview row is selected.
    // While an engine doesn't answer, the row says it is loading, and the engine is asked
    // again once it answers; an engine that is gone takes the row out.
    void insertPreviewItems();
    // Takes the preview row out, the selection moving up with the rows.
    void removePreviewItems();
    // Sends the log's filter (logs/LogFilter.h) to the engine of the shown preview, with the
    // engine's own bits 1, 2 and 4 set; a failure is logged.
    void sendFilterToEngine();

    // Rebuilds a menu with the choices of a preview item, from what the item's row knows of it
    // (its summary) and its local run script; answers the tag of the entry to select. The text
    // size is not applied. The inspector builds its own action menu with it.
    int setUpMenu(QMenu& menu, const app::RemoteItem& item, const ipc::PreviewChildSummary& summary,
                  const model::Script* runScript, qreal textSize) const;
    // The choices of a row that has a menu.
    PreviewMenu menuForRow(const LogTreeItem& row) const;
    // Applies the user's choice for a row, by the chosen entry's tag (previewMenuTag): nothing
    // when it is the item's current choice or an entry the row doesn't offer. The engine gets
    // the root to copy from first and then the action, so that the statistics it works out on
    // the action count the new root; the row shows the choice once the engine took it.
    void setObjectValue(int tag, LogTreeItem& row);

signals:
    // The engine took a choice for the row's item: its statistics and its ancestors' changed.
    void choiceTaken(const vorn::logs::LogTreeItem* row);

private:
    struct Previewing;
    Previewing* previewingOf(const model::Script* script);
    const Previewing* previewingFor(const app::RemoteItem& item) const;
    void putPreviewRow(const QString& uuid, bool batch, const QList<quint64>& roots);
    // A preview row without a tree, loading until the engine names the tree's top.
    void putLoadingRow(Previewing& previewing);
    bool showsLoadingRow() const;
    void showRow(const std::shared_ptr<LogTreeItem>& row);
    void engineStateChanged(app::RemoteItemCalls::EngineState state);
    void sendAction(app::RemoteItem item, std::weak_ptr<LogTreeItem> row, qint32 action,
                    quint8 root);

    LogTreeModel& model_;
    Hooks hooks_;
    QTreeView* view_ = nullptr;
    std::map<QString, std::unique_ptr<Previewing>> previewing_;
    // Each insertion asked of an engine; an answer to an older one is stale.
    quint64 insertion_ = 0;
    std::weak_ptr<LogTreeItem> loadingRow_;
};

} // namespace vorn::logs
