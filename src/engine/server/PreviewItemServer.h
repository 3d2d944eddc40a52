#pragma once

#include "core/ipc/PreviewChildSummary.h"
#include "engine/server/CallerAdmission.h"

#include <QDBusContext>
#include <QList>
#include <QObject>

#include <functional>
#include <unordered_map>

namespace vorn {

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
        std::function<Item*()> previewRoot; // null when there is no tree
    };

    // Callers are admitted as the engine server admits them.
    PreviewItemServer(Source source, engine::CallerAdmission admission, QObject* parent = nullptr);

public slots:
    qulonglong previewRoot();
    QString displayName(qulonglong item);
    int action(qulonglong item);
    void userSetAction(qulonglong item, int action);
    bool userDidSetAction(qulonglong item);
    uchar masterCopyIdx(qulonglong item);
    void userSetMasterCopyIdx(qulonglong item, uchar root);
    QList<qulonglong> filteredChildren(qulonglong item);
    uchar numRoots(qulonglong item);
    uint countForAction(qulonglong item, int action);
    qlonglong rootSizeDeltaForIndex(qulonglong item, uchar root);
    qlonglong archSizeDelta(qulonglong item);
    uint scriptNumPreviewItemsHidden(qulonglong item);
    int getAction(qulonglong item, bool& userDidSetAction);
    QList<bool> getCItemExistenceArray(qulonglong item);
    // The rows of an item's filtered children, in order.
    QList<ipc::PreviewChildSummary> childrenSummaries(qulonglong item);

private:
    // The item of a handle while the preview is ready; otherwise null after an error reply.
    Item* itemFor(qulonglong handle);
    bool previewReady();
    qulonglong handleFor(Item* item);
    void refuse(const QString& name, const QString& message);

    Source source_;
    engine::CallerAdmission admission_;
    Item* handedOutRoot_ = nullptr;
    std::unordered_map<qulonglong, Item*> items_;
    std::unordered_map<const Item*, qulonglong> handles_;
    qulonglong nextHandle_ = 1;
};

} // namespace vorn
