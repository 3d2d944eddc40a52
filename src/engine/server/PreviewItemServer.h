#pragma once

#include "core/ipc/PreviewChildSummary.h"
#include "core/ipc/PreviewItemAttributes.h"
#include "engine/server/CallerAdmission.h"

#include <QDBusContext>
#include <QList>
#include <QObject>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vorn::engine {

class Item;

// Serves the items of a ready preview to the application. Items are named by handles handed
// out as the client walks the tree; they stay valid while the preview stays ready and are
// forgotten as soon as it is not, so no call ever reaches an item that is gone. Every value a
// client sends is checked before an item sees it.
class PreviewItemServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.vorn.PreviewItemProtocol")
public:
    struct Source {
        std::function<int()> runStatus;
        // The tops of the trees: one for a run script, one per member for a batch, none when
        // there is no tree.
        std::function<QList<Item*>()> previewRoots;
    };

    // Callers are admitted as the engine server admits them.
    PreviewItemServer(Source source, engine::CallerAdmission admission, QObject* parent = nullptr);

    // The handles of the trees' tops while the preview is ready, without replying to anyone:
    // for the engine server, which answers its own callers.
    std::optional<QList<qulonglong>> readyRootHandles();

public slots:
    qulonglong previewRoot();
    QList<qulonglong> previewRoots();
    QString displayName(qulonglong item);
    int action(qulonglong item);
    void userSetAction(qulonglong item, int action);
    bool userDidSetAction(qulonglong item);
    uchar masterCopyIdx(qulonglong item);
    void userSetMasterCopyIdx(qulonglong item, uchar root);
    QList<qulonglong> filteredChildren(qulonglong item);
    // The key paths of the item's script the application reads (ipc::kPreviewScript...Key).
    QVariantMap script(qulonglong item);
    uchar numRoots(qulonglong item);
    // A copy of the item's object on a root; `exists` is false when the root has none.
    ipc::PreviewItemAttributes attrsOfConcreteItem(qulonglong item, uchar root);
    // The path of the item's object on a root, or "" when the root has none.
    QString concreteItemPath(qulonglong item, uchar root);
    uint countForAction(qulonglong item, int action);
    qlonglong rootSizeDeltaForIndex(qulonglong item, uchar root);
    qlonglong archSizeDelta(qulonglong item);
    uint scriptNumPreviewItemsHidden(qulonglong item);
    // The window filters its local items itself; engine items are filtered here, in the
    // engine, so its own filtering leaves them as they are: they always match.
    bool matchesFiltering(qulonglong item);
    void setMatchesFiltering(qulonglong item, bool matches);
    void filterItemAndChildren(qulonglong item);
    int getAction(qulonglong item, bool& userDidSetAction);
    QList<bool> getCItemExistenceArray(qulonglong item);
    // The rows of an item's filtered children, in order.
    QList<ipc::PreviewChildSummary> childrenSummaries(qulonglong item);
    // A page of them packed in one byte array (ipc::PackedPreviewPage): the rows from `first`,
    // at most `count` and never more than ipc::kPreviewChildrenPageRows, with how many filtered
    // children the item has in all. A folder of any size is read in pages, each answered within
    // the call's time and read by the window without a bus call per field.
    QByteArray childrenPage(qulonglong item, uint first, uint count);

private:
    // The item of a handle while the preview is ready; otherwise null after an error reply.
    Item* itemFor(qulonglong handle);
    bool previewReady();
    // The current tops while ready; forgets every handle when they changed.
    std::optional<QList<Item*>> currentRoots();
    bool rootInRange(const Item& item, uchar root);
    qulonglong handleFor(Item* item);
    QList<ipc::PreviewChildSummary> summariesOf(const std::vector<Item*>& children,
                                                std::size_t first, std::size_t count);
    void refuse(const QString& name, const QString& message);

    Source source_;
    engine::CallerAdmission admission_;
    // The tops whose items hold handles, each with its script's tree serial.
    std::vector<std::pair<Item*, quint64>> handedOutTrees_;
    std::unordered_map<qulonglong, Item*> items_;
    std::unordered_map<const Item*, qulonglong> handles_;
    qulonglong nextHandle_ = 1;
};

} // namespace vorn::engine
