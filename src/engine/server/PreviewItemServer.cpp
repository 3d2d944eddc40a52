#include "engine/server/PreviewItemServer.h"

#include "core/model/RunStatus.h"
#include "engine/items/Item.h"

#include <QDBusError>

namespace vorn {

PreviewItemServer::PreviewItemServer(Source source, engine::CallerAdmission admission, QObject* parent)
    : QObject(parent), source_(std::move(source)), admission_(std::move(admission)) {
    ipc::registerPreviewChildSummary();
}

void PreviewItemServer::refuse(const QString& name, const QString& message) {
    if (calledFromDBus()) sendErrorReply(name, message);
}

bool PreviewItemServer::previewReady() {
    if (!admission_.admits(*this)) {
        refuse(QDBusError::errorString(QDBusError::AccessDenied),
               QStringLiteral("Only the store's owner and root may drive this engine"));
        return false;
    }
    Item* root = source_.runStatus() == model::kRunStatusPreviewReady ? source_.previewRoot() : nullptr;
    if (root != handedOutRoot_) {
        // A new tree or none: every handle of the old one goes.
        items_.clear();
        handles_.clear();
        handedOutRoot_ = root;
    }
    if (!root) refuse(ipc::kPreviewNotReadyError, QStringLiteral("The preview is not ready"));
    return root != nullptr;
}

qulonglong PreviewItemServer::handleFor(Item* item) {
    auto [it, added] = handles_.try_emplace(item, nextHandle_);
    if (added) items_.emplace(nextHandle_++, item);
    return it->second;
}

Item* PreviewItemServer::itemFor(qulonglong handle) {
    if (!previewReady()) return nullptr;
    const auto it = items_.find(handle);
    if (it == items_.end()) {
        refuse(ipc::kPreviewNoSuchItemError, QStringLiteral("No preview item has the handle %1").arg(handle));
        return nullptr;
    }
    return it->second;
}

qulonglong PreviewItemServer::previewRoot() {
    return previewReady() ? handleFor(handedOutRoot_) : 0;
}

QString PreviewItemServer::displayName(qulonglong handle) {
    Item* item = itemFor(handle);
    return item ? item->displayName() : QString();
}

int PreviewItemServer::action(qulonglong handle) {
    Item* item = itemFor(handle);
    return item ? item->action() : 0;
}

void PreviewItemServer::userSetAction(qulonglong handle, int action) {
    Item* item = itemFor(handle);
    if (!item) return;
    if (const Status set = item->userSetAction(action); !set)
        refuse(ipc::kPreviewInvalidValueError, set.error().description());
}

bool PreviewItemServer::userDidSetAction(qulonglong handle) {
    Item* item = itemFor(handle);
    return item && item->userDidSetAction();
}

uchar PreviewItemServer::masterCopyIdx(qulonglong handle) {
    Item* item = itemFor(handle);
    return item ? item->masterCopyIdx() : 0;
}

void PreviewItemServer::userSetMasterCopyIdx(qulonglong handle, uchar root) {
    Item* item = itemFor(handle);
    if (!item) return;
    if (const Status set = item->userSetMasterCopyIdx(root); !set)
        refuse(ipc::kPreviewInvalidValueError, set.error().description());
}

QList<qulonglong> PreviewItemServer::filteredChildren(qulonglong handle) {
    Item* item = itemFor(handle);
    QList<qulonglong> children;
    if (!item) return children;
    for (Item* child : item->filteredChildren()) children.append(handleFor(child));
    return children;
}

uchar PreviewItemServer::numRoots(qulonglong handle) {
    Item* item = itemFor(handle);
    return item ? uchar(item->numRoots()) : 0;
}

uint PreviewItemServer::countForAction(qulonglong handle, int action) {
    Item* item = itemFor(handle);
    if (!item) return 0;
    if (!isValidItemAction(action)) {
        refuse(ipc::kPreviewInvalidValueError, QStringLiteral("%1 is not an action code").arg(action));
        return 0;
    }
    return item->countForAction(action);
}

qlonglong PreviewItemServer::rootSizeDeltaForIndex(qulonglong handle, uchar root) {
    Item* item = itemFor(handle);
    if (!item) return 0;
    if (root >= item->numRoots()) {
        refuse(ipc::kPreviewInvalidValueError, QStringLiteral("There is no root %1").arg(root));
        return 0;
    }
    return item->rootSizeDeltaForIndex(root);
}

qlonglong PreviewItemServer::archSizeDelta(qulonglong handle) {
    Item* item = itemFor(handle);
    return item ? item->archSizeDelta() : 0;
}

uint PreviewItemServer::scriptNumPreviewItemsHidden(qulonglong handle) {
    Item* item = itemFor(handle);
    return item ? item->scriptNumPreviewItemsHidden() : 0;
}

int PreviewItemServer::getAction(qulonglong handle, bool& userDidSetAction) {
    userDidSetAction = false;
    Item* item = itemFor(handle);
    if (!item) return 0;
    int32_t action = 0;
    item->getAction(&action, &userDidSetAction);
    return action;
}

QList<bool> PreviewItemServer::getCItemExistenceArray(qulonglong handle) {
    Item* item = itemFor(handle);
    return item ? item->cItemExistenceArray() : QList<bool>();
}

QList<ipc::PreviewChildSummary> PreviewItemServer::childrenSummaries(qulonglong handle) {
    Item* item = itemFor(handle);
    QList<ipc::PreviewChildSummary> rows;
    if (!item) return rows;
    for (Item* child : item->filteredChildren()) {
        ipc::PreviewChildSummary row;
        row.handle = handleFor(child);
        row.displayName = child->displayName();
        child->getAction(&row.action, &row.userDidSetAction);
        row.masterCopyIdx = child->masterCopyIdx();
        row.existence = child->cItemExistenceArray();
        row.hasChildren = !child->filteredChildren().empty();
        rows.append(std::move(row));
    }
    return rows;
}

} // namespace vorn
